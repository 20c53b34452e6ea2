// The type map. "Diode" is found by name among the library stage types, as saved states and the
// voice set expect; the table is built once while the program loads, so no caller ever builds it.
#include "stages/TypeMap.h"

#include "stages/StageFactory.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kerv::ravelstrike {
namespace {

using TypeTable = std::array<int, kTypeCount>;

TypeTable buildTypeTable()
{
    TypeTable table { 0, 76, 3, 77, 2, 0, 75, 78, 79, 80, 81, 82, 83, 90, 91, 92, 93, 94, 95 };
    for (int type = 0; type <= 74; ++type)
        if (std::strcmp(vesk::makeStage(type)->name(), "Half 2") == 0)
        {
            table[5] = type;
            break;
        }
    return table;
}

// A function-local static, so that a caller during another file's static initialisation still
// finds the table built.
const TypeTable& typeTable()
{
    static const TypeTable table = buildTypeTable();
    return table;
}

[[maybe_unused]] const bool typeTableBuiltAtLoad = (typeTable(), true);

} // namespace

int characterStageType(int type) noexcept
{
    return typeTable()[static_cast<size_t>(std::clamp(type, 0, kTypeCount - 1))];
}

} // namespace kerv::ravelstrike
