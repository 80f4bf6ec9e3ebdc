; A real Windows installer whose Uninstall key names an uninstaller it never wrote: the UninstallString points to
; a file that does not exist, as after a half-finished removal. Installs one file into
; Program Files\VzBrokenUninstall. Silent with /S. Built with: makensis -DOUTFILE=<path> broken_uninstall.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
SilentInstall normal

!ifndef OUTFILE
  !define OUTFILE "broken_uninstall_setup.exe"
!endif
!define PRODUCT "VzBrokenUninstall"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"

Section "Install"
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "/oname=readme.txt" "demo_tool_readme.txt"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "损坏卸载 ${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "3.0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Vz Test Makers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninst-missing.exe" /S'
SectionEnd
