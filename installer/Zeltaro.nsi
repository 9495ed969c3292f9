; The console's installer: per user, into the user's own programs folder, so that support staff
; install and update it without an administrator. Made by `cmake --build build-windows --target
; installer` (scripts/windows-package) from the folder `cmake --install` lays out (STAGE).
;   makensis -DVERSION=1.0.0.0 -DSTAGE=<installed folder> -DOUTFILE=<setup.exe> Zeltaro.nsi
; The uninstaller removes what was installed, the Start-menu entry, its own registry entries and
; the autostart value the console wrote, when that names the installed console; the user's
; settings and event log (%APPDATA%\Zeltaro) stay.
; The console is a 64-bit program; so is its installer (and it runs where only 64-bit Wine is).
Target amd64-unicode
!include "MUI2.nsh"
!include "FileFunc.nsh"

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef STAGE
  !error "STAGE is not defined"
!endif
!ifndef OUTFILE
  !define OUTFILE "zeltaro-${VERSION}-setup.exe"
!endif

!define PRODUCT "Zeltaro"
!define SHORTCUT "Техподдержка"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zeltaro"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка пульта техподдержки ${PRODUCT}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "Zeltaro developers"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\Zeltaro.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Section "Zeltaro"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  ; Every file of the console's folder, each one listed for the uninstaller below.
  !include "${STAGE}/../files.nsh"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateDirectory "$SMPROGRAMS"
  CreateShortCut "$SMPROGRAMS\${SHORTCUT}.lnk" "$INSTDIR\Zeltaro.exe" "" "$INSTDIR\Zeltaro.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} — ${SHORTCUT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Zeltaro.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  !include "${STAGE}/../unfiles.nsh"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${SHORTCUT}.lnk"
  ; The console registers itself to start at logon; a value that names this console would start
  ; a program that is gone. A value the user pointed elsewhere is theirs.
  ReadRegStr $0 HKCU "${RUN_KEY}" "Zeltaro"
  StrCmp $0 "$INSTDIR\Zeltaro.exe" 0 +2
    DeleteRegValue HKCU "${RUN_KEY}" "Zeltaro"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
