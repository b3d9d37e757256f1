// Outside text (script lines, command-line arguments, the settings file) as it may appear in a
// message of one line: short, printable, and never a byte that a terminal would act on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hosts {

// At most `maxCharacters` characters of `text`, then "..." when there was more. Valid
// UTF-8 passes as it is; control characters, invisible format characters (a byte-order
// mark, bidirectional overrides) and the backslash are written as escapes (\t, \x00,
// \u{FEFF}, \\), and bytes that are not UTF-8 as \xNN. On Windows, where it separates
// folders, the backslash is written as it is.
std::string messageText(std::string_view text, std::size_t maxCharacters = 40);

// `text` as messageText writes it, in double quotes: how a message names a path, an
// option's value or what a file holds.
std::string quotedText(std::string_view text, std::size_t maxCharacters = 160);

// The first character of `text`: its UTF-8 sequence, or its first byte when that begins
// none.
std::string_view firstCharacter(std::string_view text);

}  // namespace hosts
