// Text import: the words of any file become list entries one for one.
#include <cstdint>
#include <sstream>

#include "ImportCheck.h"

using namespace pingtide;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    WordReader words(in);
    std::vector<ImportItem> items;
    std::string word;
    while (words.Next(word)) {
        FUZZ_ASSERT(word.size() <= WordReader::kMaxWord);
        items.push_back({word, std::nullopt, CheckTextWord(word)});
    }
    fuzz::CheckImportItems(std::move(items));
    return 0;
}
