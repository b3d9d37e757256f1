"""Writes the C++ source that holds a build's art: the byte arrays and the function that
hands them out as data::EgaArt or data::CgaArt. Standard library only (runs at build time)."""

import os


def cpp_array(name, blob):
    lines = [f"constexpr std::uint8_t {name}[{len(blob)}] = {{"]
    for i in range(0, len(blob), 24):
        lines.append("    " + ",".join(f"0x{b:02x}" for b in blob[i : i + 24]) + ",")
    lines.append("};")
    return "\n".join(lines)


def write_art_cpp(out, made_from, art_type, function, blobs):
    """blobs: [(name, bytes)] in the order of the art record's fields."""
    parts = [
        f"// Generated from {made_from} at build time. Do not edit.",
        '#include "data/Assets.h"',
        "",
        "namespace data {",
        "namespace {",
    ]
    parts += [cpp_array(name, blob) for name, blob in blobs]
    fields = ", ".join(name for name, _blob in blobs)
    parts += [
        "}  // namespace",
        "",
        f"const {art_type}& {function}() {{",
        f"    static const {art_type} art{{{fields}}};",
        "    return art;",
        "}",
        "",
        "}  // namespace data",
        "",
    ]
    # Written beside the target and renamed, so an interrupted build leaves no half file.
    tmp = out + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(parts))
    os.replace(tmp, out)
