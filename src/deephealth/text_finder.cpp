#include "deephealth/text_finder.h"

#include <algorithm>

namespace kavrilo::deephealth {

bool TextFinder::Feed(std::string_view piece) {
  if (found_) return true;
  const std::size_t keep = text_.size() - 1;
  // Only the seam needs the carried bytes: the head of the piece that could
  // complete a match begun in them.
  std::string seam = carry_;
  seam.append(piece.substr(0, std::min(piece.size(), keep)));
  if (seam.find(text_) != std::string::npos || piece.find(text_) != std::string_view::npos) {
    found_ = true;
    carry_.clear();
    return true;
  }
  if (piece.size() >= keep) {
    carry_.assign(piece.substr(piece.size() - keep));
  } else {
    carry_ = seam.substr(seam.size() - std::min(seam.size(), keep));
  }
  return false;
}

}  // namespace kavrilo::deephealth
