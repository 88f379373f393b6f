; The Windows installer: makensis -DVERSION=<x.y.z> -DDEPLOY=<deploy folder> -DFILES=<list>
;   -DOUTFILE=<setup.exe> varnel.nsi
; FILES is an include written by scripts/build-windows.sh from the deploy folder: the macros
; InstallFiles (SetOutPath and File for each file) and RemoveFiles (Delete for each file, then
; RMDir for each folder, deepest first), so the uninstaller removes exactly what was installed.
; /S installs or uninstalls silently.

; A 64-bit installer for the 64-bit program (Windows runs no other).
Target amd64-unicode
; The name varnel-setup.exe is what users look for; Windows treats it as an installer, as it is.
!pragma warning disable 9000
!include "FileFunc.nsh"
!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnel"

Name "Varnel"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Varnel"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
Icon "${DEPLOY}/varnel.ico"
UninstallIcon "${DEPLOY}/varnel.ico"
SetCompressor /SOLID lzma
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Varnel"
VIAddVersionKey "FileDescription" "Varnel Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Varnel developers"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Varnel"
    SetShellVarContext all
    !insertmacro InstallFiles
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Varnel.lnk" "$INSTDIR\varnel.exe" "" "$INSTDIR\varnel.ico" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Varnel"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Varnel developers"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\varnel.ico"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\Varnel.lnk"
    !insertmacro RemoveFiles
    Delete "$INSTDIR\uninstall.exe"
    ; Only an empty folder goes: whatever else is in it is not ours.
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
