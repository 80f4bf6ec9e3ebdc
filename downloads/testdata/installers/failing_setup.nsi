; A real Windows installer that gives up: it changes nothing and ends with exit code 2, as an installer does when
; its user cancels. Built with: makensis -DOUTFILE=<path> failing_setup.nsi
Unicode true
Target amd64-unicode
RequestExecutionLevel user

!ifndef OUTFILE
  !define OUTFILE "failing_setup.exe"
!endif

Name "VzFailingSetup"
OutFile "${OUTFILE}"

Section "Fail"
  SetErrorLevel 2
  Quit
SectionEnd
