; The Windows installer. Built by make-installer.sh, which passes:
;   VERSION  the product's version (x.y.z)
;   STAGE    the staged build (the zip's folder)
;   FILES    the file lists of the components (installer_files.py; what goes where is there)
;   OUTFILE  the installer to write
; Installs for all users: the VST3 bundle into the common VST3 folder, the application and
; the renderer into $INSTDIR, the factory presets where VST3 hosts and the application
; find them. The uninstaller removes exactly what a component installed, and the folders
; that leaves empty; the application's settings only when the user ticks them.

Unicode true
Target amd64-unicode
SetCompressor /SOLID /FINAL lzma
; Installed files get the time of the install, so that hosts which rescan changed plug-ins
; see an upgrade; the installer's bytes depend on nothing but the files.
SetDateSave off
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include Sections.nsh
!include FileFunc.nsh
!include "${FILES}"

!define PRODUCT "Vorra Kelm"
!define MAKER "Vorra"
!define PRODUCT_KEY "Software\${MAKER}\${PRODUCT}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define UNINSTALLER "Uninstall ${PRODUCT}.exe"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${MAKER}\${PRODUCT}"
; An upgrade goes where the earlier version went.
InstallDirRegKey HKLM "${PRODUCT_KEY}" "InstallDir"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${MAKER}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 ${MAKER}; GPL-3 as a whole, see LICENSE.txt"

!define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"
!define MUI_UNICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"
!define MUI_COMPONENTSPAGE_NODESC
; The notices: what the programs and the plug-in hold and under which licences, in full.
; The GPL asks no acceptance to install and run the program, so the page informs and
; moves on rather than asking for agreement.
!define MUI_PAGE_HEADER_TEXT "Licences"
!define MUI_PAGE_HEADER_SUBTEXT "What ${PRODUCT} holds, under which licences, and where its source is."
!define MUI_LICENSEPAGE_TEXT_TOP "Press Page Down to see the rest."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "These are the terms under which you may copy, change and pass on ${PRODUCT}; you need not accept them to install and use it."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_DIRECTORYPAGE_TEXT_TOP "The application, the renderer and the factory presets for the application go into this folder. The VST3 plug-in goes into $COMMONFILES64\VST3, where hosts look for it, and its factory presets where hosts list them."
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Each component's choice is kept under PRODUCT_KEY, so that an upgrade offers (and a
; silent upgrade installs) what was installed before, and the uninstaller removes it.
; /NO<VALUE> on the command line (/NOVST3, /NOAPPLICATION, /NORENDERER, /NOPRESETS) leaves
; a component out, for installs by script.
!macro CHOOSE SECTION VALUE
    ClearErrors
    ReadRegDWORD $0 HKLM "${PRODUCT_KEY}" "${VALUE}"
    ${IfNot} ${Errors}
    ${AndIf} $0 = 0
        !insertmacro UnselectSection ${SECTION}
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/NO${VALUE}" $0
    ${IfNot} ${Errors}
        !insertmacro UnselectSection ${SECTION}
    ${EndIf}
!macroend

!macro RECORD_CHOICE SECTION VALUE
    ${If} ${SectionIsSelected} ${SECTION}
        WriteRegDWORD HKLM "${PRODUCT_KEY}" "${VALUE}" 1
        SectionGetSize ${SECTION} $1
        IntOp $2 $2 + $1
    ${Else}
        WriteRegDWORD HKLM "${PRODUCT_KEY}" "${VALUE}" 0
    ${EndIf}
!macroend

; A component is removed unless the record says it was not installed.
!macro REMOVE_IF_INSTALLED VALUE COMPONENT
    ClearErrors
    ReadRegDWORD $0 HKLM "${PRODUCT_KEY}" "${VALUE}"
    ${If} ${Errors}
    ${OrIf} $0 <> 0
        !insertmacro REMOVE_${COMPONENT}
    ${EndIf}
!macroend

Section "-Earlier version"
    ; The earlier version's own uninstaller removes its files (which may not be this
    ; version's), run in place so that this waits for it; the settings stay.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\${UNINSTALLER}"
        DetailPrint "Removing the earlier version from $0"
        ExecWait '"$0\${UNINSTALLER}" /S _?=$0'
        Delete "$0\${UNINSTALLER}"
        RMDir "$0"
    ${EndIf}
SectionEnd

Section "VST3 plug-in" SecVst3
    !insertmacro INSTALL_VST3
SectionEnd

Section "Application" SecApplication
    !insertmacro INSTALL_APPLICATION
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe"
SectionEnd

Section "Offline renderer" SecRenderer
    !insertmacro INSTALL_RENDERER
SectionEnd

Section "Factory presets" SecPresets
    !insertmacro INSTALL_PRESETS
SectionEnd

Section "-Uninstaller"
    SetOutPath "$INSTDIR"
    File "${STAGE}/LICENSE.txt"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    WriteRegStr HKLM "${PRODUCT_KEY}" "InstallDir" "$INSTDIR"
    StrCpy $2 0 ; the installed size in KiB, summed by RECORD_CHOICE
    !insertmacro RECORD_CHOICE ${SecVst3} "VST3"
    !insertmacro RECORD_CHOICE ${SecApplication} "Application"
    !insertmacro RECORD_CHOICE ${SecRenderer} "Renderer"
    !insertmacro RECORD_CHOICE ${SecPresets} "Presets"
    ; The entry in the system's list of installed programs.
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${UNINSTALLER},0"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function .onInit
    SetShellVarContext all
    ${GetParameters} $R0
    !insertmacro CHOOSE ${SecVst3} "VST3"
    !insertmacro CHOOSE ${SecApplication} "Application"
    !insertmacro CHOOSE ${SecRenderer} "Renderer"
    !insertmacro CHOOSE ${SecPresets} "Presets"
FunctionEnd

Section "un.${PRODUCT}"
    SectionIn RO
    !insertmacro REMOVE_IF_INSTALLED "VST3" VST3
    !insertmacro REMOVE_IF_INSTALLED "Application" APPLICATION
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    !insertmacro REMOVE_IF_INSTALLED "Renderer" RENDERER
    !insertmacro REMOVE_IF_INSTALLED "Presets" PRESETS
    RMDir "$APPDATA\VST3 Presets\${MAKER}"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    ; The maker's folder only where the installer made it.
    ${If} $INSTDIR == "$PROGRAMFILES64\${MAKER}\${PRODUCT}"
        RMDir "$PROGRAMFILES64\${MAKER}"
    ${EndIf}
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegKey HKLM "${PRODUCT_KEY}"
    DeleteRegKey /ifempty HKLM "Software\${MAKER}"
SectionEnd

; The application's settings belong to the user who ran it: kept unless ticked.
Section /o "un.Your settings of the application"
    SetShellVarContext current
    Delete "$APPDATA\${PRODUCT}.settings"
    SetShellVarContext all
SectionEnd

Function un.onInit
    SetShellVarContext all
FunctionEnd
