// A help page: the help file named on the help viewer's command line, read from the device's
// help folder (\windows) and parsed into blocks of text.
#pragma once

#include <string>
#include <vector>

namespace peghelp {

struct Block {
    enum Kind {
        kHeading1,
        kHeading2,
        kHeading3,
        kParagraph,
        kItem  // of a list
    } kind = kParagraph;
    std::u16string text;
};

struct Document {
    std::u16string title;
    std::vector<Block> blocks;
};

// Largest help file read.
constexpr size_t kMaxHelpBytes = 1u << 20;

// The file name of a help request: the command line without blanks, quotes or an anchor after
// '#'. A name is only a file name (no folder, no "..", no drive) ending in ".htm" or ".html".
// False with a message for anything else.
bool HelpFileName(const std::u16string& command_line, std::u16string* name, std::u16string* error);

// Parses a page of the help viewer's HTML: headings h1 to h3, paragraphs, list items, line
// breaks; other tags are passed over, the text of script and style is left out; entities
// &amp; &lt; &gt; &quot; &apos; &nbsp; and numeric ones are read. Blanks are collapsed.
Document ParseHtml(const std::u16string& html);

// Text of a file's bytes: UTF-16 with a byte-order mark, else UTF-8 where it is valid, else
// Windows-1252.
std::u16string DecodeText(const std::string& bytes);

// Reads and parses \windows\<name>. False with a message when it cannot be read.
bool LoadHelp(const std::u16string& name, Document* out, std::u16string* error);

}  // namespace peghelp
