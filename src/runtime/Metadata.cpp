/*
 * Reads the assembly reference table of the managed half's own image through Mono's metadata API,
 * one row per reference, and collects the name of each.
 */
#include "Metadata.h"

#include <mono/metadata/image.h>
#include <mono/metadata/metadata.h>
#include <mono/metadata/row-indexes.h>

#include <cstdint>

#include "platform/RuntimeHost.h"

namespace Orvix::Runtime {

std::vector<std::string_view> OwnModuleReferences() {
    MonoImage* image = Orvix::Platform::EnterRuntime().image;
    const MonoTableInfo* table = mono_image_get_table_info(image, MONO_TABLE_ASSEMBLYREF);
    const int rows = mono_table_info_get_rows(table);
    std::vector<std::string_view> names;
    names.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        uint32_t columns[MONO_ASSEMBLYREF_SIZE];
        mono_metadata_decode_row(table, row, columns, MONO_ASSEMBLYREF_SIZE);
        // The decoded name column is an offset into the image's string heap, not text, so it has
        // to be resolved against the same image.
        names.emplace_back(mono_metadata_string_heap(image, columns[MONO_ASSEMBLYREF_NAME]));
    }
    return names;
}

}  // namespace Orvix::Runtime
