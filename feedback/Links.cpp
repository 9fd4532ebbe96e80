#include "Links.h"

namespace Feedback {
namespace {

std::unique_ptr<Links>& globalInstance() {
    static std::unique_ptr<Links> instance;
    return instance;
}

}  // namespace

Links* Links::instance() { return globalInstance().get(); }

void Links::setInstance(std::unique_ptr<Links> links) {
    if (links.get() == globalInstance().get()) {
        // The same object under two owners: keep it alive in the global one.
        (void)links.release();
        return;
    }
    globalInstance() = std::move(links);
}

}  // namespace Feedback
