// Any text: the splitter either reports an open quote or gives words, and the
// elevated form built from those words always stays inside its PowerShell
// string, which then holds the words exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../../tests/tools/powershell_string.hpp"
#include "tools/elevated_arguments.hpp"
#include "tools/shell_words.hpp"

using namespace kestrune::tools;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto words = split_shell_words(text);
    if (!words) {
        if (words.error() != "missing closing quote") std::abort();
        return 0;
    }
    std::string command = elevated_argument(*words);
    std::string_view head = "Start-Process cmd -Verb RunAs -ArgumentList ";
    auto string = testing::read_single_quoted(command, head.size());
    if (!string || string->end != command.size()) std::abort();

    // Undo the doubling word by word: what PowerShell reads must be the
    // prefix and the quoted words.
    std::string expected = "/k ";
    for (std::size_t i = 0; i < words->size(); ++i) {
        const std::string& word = (*words)[i];
        if (i > 0) expected += ' ';
        bool wrapped = word.find_first_of(" \"") != std::string::npos;
        expected += wrapped ? "\"" + word + "\"" : word;
    }
    if (string->content != expected) std::abort();
    return 0;
}
