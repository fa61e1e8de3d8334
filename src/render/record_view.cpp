// Text form of times shown to templates (see record_view.h).
#include "render/record_view.h"

namespace vintrel::render {

// The store text begins with "YYYY-MM-DD hh:mm:ss" in the time's own offset;
// the fraction and the offset that follow are dropped.
std::string TimeText(const store::Time& t) { return t.ToStoreText().substr(0, 19); }

}  // namespace vintrel::render
