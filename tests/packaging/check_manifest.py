"""Holds an application manifest to the rules by which Windows refuses one, and the program
with it, since Wine starts a program whatever its manifest says: well-formed XML, elements
Windows knows, each in its place, and an assemblyIdentity with a version of four numbers.

Usage: python3 check_manifest.py MANIFEST
Prints each fault and exits 1 if there is any.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
COMPATIBILITY = "urn:schemas-microsoft-com:compatibility.v1"
SETTINGS_2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
SETTINGS_2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"

# Each element Windows reads from an application's manifest, with the elements it may be in.
KNOWN_PARENTS = {
    (ASM_V1, "assembly"): {None},
    (ASM_V1, "assemblyIdentity"): {(ASM_V1, "assembly"), (ASM_V1, "dependentAssembly")},
    (ASM_V1, "description"): {(ASM_V1, "assembly")},
    (ASM_V1, "dependency"): {(ASM_V1, "assembly")},
    (ASM_V1, "dependentAssembly"): {(ASM_V1, "dependency")},
    (ASM_V3, "trustInfo"): {(ASM_V1, "assembly")},
    (ASM_V3, "security"): {(ASM_V3, "trustInfo")},
    (ASM_V3, "requestedPrivileges"): {(ASM_V3, "security")},
    (ASM_V3, "requestedExecutionLevel"): {(ASM_V3, "requestedPrivileges")},
    (COMPATIBILITY, "compatibility"): {(ASM_V1, "assembly")},
    (COMPATIBILITY, "application"): {(COMPATIBILITY, "compatibility")},
    (COMPATIBILITY, "supportedOS"): {(COMPATIBILITY, "application")},
    (COMPATIBILITY, "maxversiontested"): {(COMPATIBILITY, "application")},
    (ASM_V3, "application"): {(ASM_V1, "assembly")},
    (ASM_V3, "windowsSettings"): {(ASM_V3, "application")},
    (SETTINGS_2005, "dpiAware"): {(ASM_V3, "windowsSettings")},
    (SETTINGS_2016, "longPathAware"): {(ASM_V3, "windowsSettings")},
    (SETTINGS_2016, "dpiAwareness"): {(ASM_V3, "windowsSettings")},
}
ARCHITECTURES = {"x86", "amd64", "arm64", "ia64", "msil", "*"}
EXECUTION_LEVELS = {"asInvoker", "highestAvailable", "requireAdministrator"}
GUID = re.compile(r"\{[0-9a-fA-F]{8}(-[0-9a-fA-F]{4}){3}-[0-9a-fA-F]{12}\}")


def split_tag(tag):
    namespace, _, name = tag[1:].partition("}") if tag.startswith("{") else ("", "", tag)
    return namespace, name


def version_fault(version):
    parts = version.split(".")
    if len(parts) != 4 or not all(re.fullmatch(r"[0-9]+", part) for part in parts):
        return f"version {version!r} is not four numbers parted by full stops"
    if any(int(part) > 65535 for part in parts):
        return f"version {version!r} has a number above 65535"
    return None


def element_faults(element, parent):
    key = split_tag(element.tag)
    where = "{%s}%s" % key
    if key not in KNOWN_PARENTS:
        yield f"unknown element {where}"
    elif parent not in KNOWN_PARENTS[key]:
        yield f"{where} is not in a place Windows reads it"
    if key == (ASM_V1, "assembly") and element.get("manifestVersion") != "1.0":
        yield "assembly's manifestVersion is not 1.0"
    if key == (ASM_V1, "assemblyIdentity"):
        for attribute in ("type", "name", "version"):
            if not element.get(attribute):
                yield f"assemblyIdentity has no {attribute}"
        if element.get("version") and (fault := version_fault(element.get("version"))):
            yield "assemblyIdentity's " + fault
        architecture = element.get("processorArchitecture")
        if architecture is not None and architecture not in ARCHITECTURES:
            yield f"unknown processorArchitecture {architecture!r}"
    if key == (ASM_V3, "requestedExecutionLevel") and element.get("level") not in EXECUTION_LEVELS:
        yield f"unknown execution level {element.get('level')!r}"
    if key == (COMPATIBILITY, "supportedOS") and not GUID.fullmatch(element.get("Id") or ""):
        yield f"supportedOS Id {element.get('Id')!r} is not a GUID in braces"
    for child in element:
        yield from element_faults(child, key)


def main(path):
    try:
        root = ElementTree.parse(path).getroot()
    except ElementTree.ParseError as error:
        print(f"{path}: not well-formed XML: {error}")
        return 1
    faults = list(element_faults(root, None))
    if not any(split_tag(e.tag) == (ASM_V1, "assemblyIdentity") for e in root):
        faults.append("the assembly has no assemblyIdentity")
    for fault in faults:
        print(f"{path}: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
