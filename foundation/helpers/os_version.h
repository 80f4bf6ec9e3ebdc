#pragma once
// The Windows version code the program reports and matches rules against.
//
// Codes: 0 not recognised (neither NT nor 9x, NT 5.x other than 5.0-5.2, a server from 6.2 on, unreadable);
// 1 9x below 4.90; 2 9x from 4.90; 3 NT 5.0; 4 NT 4 or older; 5 NT 5.2; 6 NT 5.1; 7 NT 6.0 workstation;
// 8 NT 6.1 workstation; 9 NT 6.0/6.1 not a workstation; 10 a workstation from 6.2 on that no other code names;
// 11 NT 6.3 workstation; 12 NT 6.4, or NT 10.0 build 21995 or lower; 13 NT 10.0 build above 21995.
// From 6.2 on the version record lies (it says 6.2), so the true numbers come from ntdll, else from the file
// version of ntoskrnl.exe, else the code is 10.

// The version code, computed on first use and kept (0 counts as not yet known).
int GetOsVersionCode();
// The version code mapped 6→1, 7→3, 8→5, 9→7, 10→9, 11→11, 12→13, 13→15, others →0; plus 1 on 64-bit Windows.
int GetOsCodeWithBitness();

// The same readings without the kept values, for tests that change the machine the platform describes.
int ComputeOsVersionCode();
bool ComputeIs64BitWindows();
void ForgetOsVersionForTesting();
