// Folders of the user's own in places other users share: made and found following no link that
// someone else could have planted, and through no folder that someone else could change.
#pragma once
#include <cstdint>
#include <string>

namespace tf {

// The rule every folder on the way must keep (the one ssh keeps for ~/.ssh), checked a name at a
// time from the root:
// - it belongs to us or to root, and neither its group nor others may write into it (a group
//   that holds its owner alone, a user's own group, is no one else); or it is a
//   shared folder with the sticky bit (/tmp) of ours or root's: others may make names there but
//   may not rename or remove ours, so the name of ours taken in it stays ours. Nothing is made
//   in a shared folder, and no link in it is followed.
// - a link is followed only in a folder no one else may write and when it is ours or root's; its
//   target is walked by the same rule, a name at a time.
// - the folder itself is ours (not root's) and neither its group nor others may write into it.
// So no one but us (and root) can change what the path names once the walk has passed.
enum class FolderTrust {
  kReached,     // there, and every folder on the way keeps the rule
  kMissing,     // a name is missing; the folders above keep the rule and the last one there is
                // ours and writable, so the rest can be made
  kCannotMake,  // a name is missing and the folder above it cannot be written (or is root's)
  kRefused,     // a folder on the way breaks the rule, or a name on it is no folder
};

// The walk making nothing. why (when given) gets a line for the person: what was refused or
// missing, with its path.
FolderTrust CheckFolderNoLinks(const std::string& folder, std::string* why = nullptr);

// The folder made where missing (with mode), each name in a folder of ours that keeps the rule.
// True when the folder is there and keeps the rule; else why (when given) says what stopped it.
bool MakeFoldersNoLinks(const std::string& folder, uint32_t mode = 0700, std::string* why = nullptr);
// The same walk making nothing: true when the folder is there and keeps the rule.
bool IsFolderNoLinks(const std::string& folder);
// A folder only we may enter, for files of ours in a shared place (/tmp/name-uid, say): the
// folders above it walked by the rule (the one holding it may be a shared one); itself made with
// mode 0700 when missing. True only when it is a folder, not a link, owned by us with mode 0700;
// anything else there is refused, never changed. IsPrivateFolder: the same test, making nothing.
bool MakePrivateFolder(const std::string& folder);
bool IsPrivateFolder(const std::string& folder);

}  // namespace tf
