// port/platform/files/picked_file.h: files the player picks through the platform's dialogs, made
// readable as plain files when the dialog answers with a content address.
#pragma once
#include <string>

namespace qv {
// A "content://" address is copied into "picked-file" in the user folder and the copy's path is
// returned (empty on any failure); any other path comes back unchanged.
std::string picked_file_path(const std::string& picked);
// Removes the copy; a missing copy and errors are ignored.
void picked_file_remove_copy();
}  // namespace qv
