// Prints every English text of the staff declaration that the window shows, as a JSON array;
// scripts/check-translations.py merges it with the texts it finds in the sources.
#include "core/json.h"
#include "staff/app.h"
#include "tools/declaration_texts.h"

#include <iostream>

int main() {
    tallivant::Json::Array texts;
    for (std::string& text : tallivant::tools::declarationTexts(tallivant::staff::app()))
        texts.push_back(tallivant::Json{std::move(text)});
    std::cout << tallivant::encodeJson(tallivant::Json{std::move(texts)}) << '\n';
    return 0;
}
