"""What a Windows program's file says of itself, read from its PE headers: the
subsystem, the link time stamp and the resources by type (standard library only)."""

import struct

SUBSYSTEM_GUI, SUBSYSTEM_CONSOLE = 2, 3
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


class PeFile:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        assert d[:2] == b"MZ", path
        pe = struct.unpack_from("<I", d, 0x3C)[0]
        assert d[pe:pe + 4] == b"PE\0\0", path
        sections, optional_size = struct.unpack_from("<H12xH", d, pe + 6)
        self.timestamp = struct.unpack_from("<I", d, pe + 8)[0]
        optional = pe + 24
        assert struct.unpack_from("<H", d, optional)[0] == 0x20B, "PE32+"
        self.subsystem = struct.unpack_from("<H", d, optional + 68)[0]
        # Data directory 2: the resources (virtual address, size).
        self.resource_rva = struct.unpack_from("<I", d, optional + 112 + 2 * 8)[0]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, vsize, rva, rawsize, rawptr = struct.unpack_from("<8sIIII", d, table + 40 * i)
            self.sections.append((rva, max(vsize, rawsize), rawptr))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("rva %#x in no section" % rva)

    def _directory(self, at):
        """[(id, offset of the entry's target, is a directory)] of one resource directory."""
        base = self.offset(self.resource_rva)
        named, ids = struct.unpack_from("<12xHH", self.data, base + at)
        entries = []
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)
            entries.append((name, target & 0x7FFFFFFF, bool(target & 0x80000000)))
        return entries

    def resources(self, kind):
        """The bytes of every resource of a type (all names, all languages)."""
        found = []
        for type_id, names, _ in self._directory(0):
            if type_id != kind:
                continue
            for _, languages, _ in self._directory(names):
                for _, leaf, _ in self._directory(languages):
                    base = self.offset(self.resource_rva)
                    rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    found.append(self.data[self.offset(rva):self.offset(rva) + size])
        return found

    def version_strings(self):
        """The StringFileInfo values of the version resource, as a dict."""
        values = {}
        for block in self.resources(RT_VERSION):
            text = block.decode("utf-16-le", errors="replace")
            for key in ("CompanyName", "FileDescription", "FileVersion", "InternalName",
                        "OriginalFilename", "ProductName", "ProductVersion"):
                at = text.find(key + "\0")
                if at < 0:
                    continue
                rest = text[at + len(key) + 1:].lstrip("\0")
                values[key] = rest.split("\0", 1)[0]
        return values
