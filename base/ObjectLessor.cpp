/*
 * Tracks a single holder and hands the object on only after that holder has agreed through
 * releaseObject.
 */
#include "ObjectLessor.h"

namespace Base {

ObjectLessor::ObjectLessor(QObject* object, QObject* parent) : QObject(parent), object_(object) {}

ObjectLessor::~ObjectLessor() {
    if (lessee_ && lessee_->releaseObject(this)) lessee_ = nullptr;
    object_.clear();
}

QObject* ObjectLessor::lease(IObjectLessee* lessee) {
    if (lessee_ && lessee_->releaseObject(this)) lessee_ = nullptr;
    // A holder that refused is still set here, so the request fails and the old loan stands.
    if (lessee_ || !object_) return nullptr;
    lessee_ = lessee;
    return object_.data();
}

void ObjectLessor::release(IObjectLessee* lessee) {
    if (lessee_ && lessee_ == lessee && lessee_->releaseObject(this)) lessee_ = nullptr;
}

}  // namespace Base
