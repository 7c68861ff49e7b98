// Folders of the user's own in places other users share: made and found following no link that
// someone else could have planted.
#pragma once
#include <cstdint>
#include <string>

namespace tf {

// MakeFolders for folders of the user's own, safe beside other users: the absolute path is
// walked a name at a time from the root, and a link on it is followed only when it lies in a
// folder no one else may write and belongs to us or to the system; nothing is made inside a
// folder others may write (the shared temporary folder) or that belongs to another user. True
// when the folder is there.
bool MakeFoldersNoLinks(const std::string& folder, uint32_t mode = 0700);
// The same walk making nothing: true when the folder is there and reached through no link
// someone else could have planted.
bool IsFolderNoLinks(const std::string& folder);
// A folder only we may enter, for files of ours in a shared place (/tmp/name-uid, say): the
// folders above it as MakeFoldersNoLinks (its own folder may be a shared one); itself made with
// mode 0700 when missing. True only when it is a folder, not a link, owned by us with mode 0700;
// anything else there is refused, never changed. IsPrivateFolder: the same test, making nothing.
bool MakePrivateFolder(const std::string& folder);
bool IsPrivateFolder(const std::string& folder);

}  // namespace tf
