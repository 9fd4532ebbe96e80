#pragma once
// Lends one shared object to one user at a time; a new user first gets it back from the
// current one.
#include <QObject>
#include <QPointer>

namespace Base {

class ObjectLessor;

class IObjectLessee {
public:
    // The lessor asks to have the object back; true when the lessee has let go of it.
    virtual bool releaseObject(ObjectLessor* lessor) = 0;

protected:
    // Lessees are never deleted through this interface.
    ~IObjectLessee() = default;
};

class ObjectLessor : public QObject {
public:
    // The lessor does not own the object.
    explicit ObjectLessor(QObject* object, QObject* parent = nullptr);
    ~ObjectLessor() override;

    // Takes the object back from its holder (even when that is the caller) and lends it to
    // lessee. Null when the holder refuses or the object no longer exists.
    QObject* lease(IObjectLessee* lessee);
    // Frees the object when lessee holds it and agrees to let go.
    void release(IObjectLessee* lessee);

    IObjectLessee* lessee() const { return lessee_; }

private:
    QPointer<QObject> object_;
    IObjectLessee* lessee_ = nullptr;
};

}  // namespace Base
