; A real Windows installer whose uninstaller leaves traces behind, as many do: it installs into
; Program Files\VzLeftoverDemo, keeps its settings under %APPDATA%\VzLeftoverDemo and its install folder in
; HKCU\Software\VzLeftoverDemo. The uninstaller removes the program folder, the Uninstall key and the "InstallDir"
; value, and keeps the settings folder and the rest of the HKCU key (the user's settings, kept for a reinstall).
; Silent with /S. Built with: makensis -DOUTFILE=<path> leftover_demo.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
SilentInstall normal

!ifndef OUTFILE
  !define OUTFILE "leftover_demo_setup.exe"
!endif
!define PRODUCT "VzLeftoverDemo"
!define VERSION "0.9.1"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SETTINGS_KEY "Software\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"

Section "Install"
  SetRegView 64
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "/oname=readme.txt" "demo_tool_readme.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The settings a first start would write: a file, a nested cache and a log.
  SetOutPath "$APPDATA\${PRODUCT}"
  File "/oname=settings.ini" "leftover_demo_settings.ini"
  SetOutPath "$APPDATA\${PRODUCT}\cache"
  File "/oname=index.dat" "demo_tool_readme.txt"
  FileOpen $0 "$APPDATA\${PRODUCT}\cache\first-run.log" w
  FileWrite $0 "started$\r$\n"
  FileClose $0
  SetOutPath "$INSTDIR"
  WriteRegStr HKCU "${SETTINGS_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${SETTINGS_KEY}" "Language" "zh-CN"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "残留演示 ${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Vz Test Makers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  Delete "$INSTDIR\readme.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegValue HKCU "${SETTINGS_KEY}" "InstallDir"
SectionEnd
