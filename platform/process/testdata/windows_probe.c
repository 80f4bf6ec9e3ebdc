/* A small real Windows program for the tests that run Windows programs under Wine.
 *
 *   windows_probe.exe args <file> [argument ...]   writes the arguments after <file> to <file> as Windows split
 *                                                  them (CommandLineToArgvW), UTF-8, each followed by a NUL
 *   windows_probe.exe env <file> <name> ...        writes "<name>=<value>" lines of its environment to <file>
 *   windows_probe.exe exit <code>                  ends with that exit code
 *   windows_probe.exe sleep <milliseconds> [<file>]   makes <file> (empty) when given, sleeps, then ends with 0
 *   windows_probe.exe wait <file> <milliseconds>   runs until the file exists (0) or the time is up (1)
 */
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static int WriteUtf8(FILE* out, const wchar_t* text) {
  char buffer[4096];
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, NULL, NULL);
  if (size <= 0) return 0;
  return fwrite(buffer, 1, (size_t)size - 1, out) == (size_t)size - 1;
}

int main(void) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == NULL || argc < 3) return 100;
  if (wcscmp(argv[1], L"exit") == 0) return _wtoi(argv[2]);
  if (wcscmp(argv[1], L"sleep") == 0) {
    if (argc > 3) {
      FILE* started = _wfopen(argv[3], L"wb");
      if (started == NULL) return 101;
      fclose(started);
    }
    Sleep((DWORD)_wtoi(argv[2]));
    return 0;
  }
  if (wcscmp(argv[1], L"wait") == 0 && argc >= 4) {
    DWORD waited = 0;
    while (GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES) {
      if (waited >= (DWORD)_wtoi(argv[3])) return 1;
      Sleep(20);
      waited += 20;
    }
    return 0;
  }
  FILE* out = _wfopen(argv[2], L"wb");
  if (out == NULL) return 101;
  if (wcscmp(argv[1], L"args") == 0) {
    for (int i = 3; i < argc; ++i) {
      WriteUtf8(out, argv[i]);
      fputc('\0', out);
    }
  } else if (wcscmp(argv[1], L"env") == 0) {
    for (int i = 3; i < argc; ++i) {
      wchar_t value[4096];
      DWORD length = GetEnvironmentVariableW(argv[i], value, 4096);
      WriteUtf8(out, argv[i]);
      fputc('=', out);
      if (length > 0 && length < 4096) WriteUtf8(out, value);
      fputc('\n', out);
    }
  } else {
    fclose(out);
    return 102;
  }
  fclose(out);
  LocalFree(argv);
  return 0;
}
