#pragma once
// Folders made one level at a time, for an album nested in the owner's folders.

#include <functional>
#include <string>

namespace pixhoard {

// Makes every missing folder of `relative` ("a/b/c") below `root`, which must
// exist. `named_in` hears each folder that gained an entry, so that its sync
// can follow. False when one cannot be made (errno says why); what was made
// stays.
bool make_folder_path(const std::string& root, const std::string& relative,
                      const std::function<void(const std::string& folder)>& named_in);

}  // namespace pixhoard
