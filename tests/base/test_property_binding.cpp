// Property bindings between widget-side objects, their converters and the signal blocker.
#include "NotifyObject.h"
#include "PropertyBinding.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using Base::PropertyBinding;

// Binds properties of small test objects to each other and checks which side follows which, in
// each mode and with or without a converter. One kind of object announces changes through its
// property's own NOTIFY signal, the other through the generic propertyChanged signal that carries
// the property name. A binding copies once when it is constructed and then on each announced
// change, so starting values are written straight into the fields beforehand. The remaining tests
// cover ownership of converters, the death of either bound object, and the blocking of signals
// during a write.
class Box : public QObject {
    Q_OBJECT
    Q_PROPERTY(int number READ number WRITE setNumber NOTIFY numberChanged)
    Q_PROPERTY(int quiet MEMBER quiet_)  // no NOTIFY signal
public:
    int number() const { return number_; }
    void setNumber(int number) {
        // Setting the present value emits nothing, so a test must pass a different number to
        // trigger a binding.
        if (number_ == number) return;
        number_ = number;
        emit numberChanged();
    }
    int number_ = 0;
    int quiet_ = 0;
signals:
    void numberChanged();
};

// Announces through the generic signal only.
class NotifyBox : public Base::NotifyObject {
    Q_OBJECT
    Q_PROPERTY(int number READ number WRITE setNumber)
    Q_PROPERTY(int other READ other WRITE setOther)
public:
    int number() const { return number_; }
    // Announces on every call, even when the number stays the same, unlike the setter of Box.
    void setNumber(int number) {
        number_ = number;
        // The name travels with the signal and is what lets a binding tell this property from
        // "other", since both use the same signal.
        notifyPropertyChanged("number", number);
    }
    int other() const { return other_; }
    void setOther(int other) {
        other_ = other;
        notifyPropertyChanged("other", other);
    }
    int number_ = 0;
    int other_ = 0;
};

namespace {

// Doubles on the way to the target, halves on the way back; refuses odd values back.
struct Doubler : Base::PropertyValueConverter {
    QVariant convert(QObject*, const QString&, const QVariant& value) override {
        return value.toInt() * 2;
    }
    QVariant convertBack(QObject*, const QString&, const QVariant& value) override {
        // An invalid QVariant means there is nothing to write: 10 goes back as 5, while 11 is
        // refused and the other side keeps its value.
        return value.toInt() % 2 ? QVariant() : QVariant(value.toInt() / 2);
    }
};

// Overrides convert alone, so convertBack comes from the base class.
struct Refuser : Base::PropertyValueConverter {
    QVariant convert(QObject*, const QString&, const QVariant&) override { return QVariant(); }
};

}  // namespace

// Source starts at 3, target at 8; then the source is set to 2 and the target to 7.
TEST(PropertyBinding, ModesDecideTheInitialCopyAndWhatIsFollowed) {
    struct Case {
        PropertyBinding::Mode mode;
        int source, target;                 // after construction
        int targetAfterSourceChange;        // after the source became 2
        int sourceAfterTargetChange;        // after the target became 7
    };
    // In OneWayToSource the source first takes the target's 8. Setting the source to 2 then leaves
    // the target at 8, and setting the target to 7 brings the source to 7.
    const Case cases[] = {
        {PropertyBinding::OneWay, 3, 3, 2, 2},
        {PropertyBinding::TwoWay, 3, 3, 2, 7},
        {PropertyBinding::OneWayToSource, 8, 8, 8, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Box source, target;
        source.number_ = 3;
        target.number_ = 8;
        // Declared after both boxes, so the binding is destroyed before the objects it connects.
        PropertyBinding binding(&target, "number", &source, "number", c.mode);
        EXPECT_EQ(source.number(), c.source);
        EXPECT_EQ(target.number(), c.target);
        source.setNumber(2);
        EXPECT_EQ(target.number(), c.targetAfterSourceChange);
        // In OneWay mode the source still holds the 2 set just before, which is why its last
        // column reads 2 and not 3.
        target.setNumber(7);  // a user change of the target
        EXPECT_EQ(source.number(), c.sourceAfterTargetChange);
    }
}

TEST(PropertyBinding, ConvertersTransformOrStopTheCopy) {
    Box source, target;
    source.number_ = 3;
    Doubler doubler;
    PropertyBinding binding(&target, "number", &source, "number", PropertyBinding::TwoWay, &doubler);
    // The initial copy already passes through the converter: 3 becomes 6.
    EXPECT_EQ(target.number(), 6);
    target.setNumber(10);
    EXPECT_EQ(source.number(), 5);
    target.setNumber(11);  // convertBack refuses: the source keeps its value
    EXPECT_EQ(source.number(), 5);

    Box other;
    other.number_ = 42;
    Refuser refuser;
    PropertyBinding refused(&other, "number", &source, "number", PropertyBinding::OneWay, &refuser);
    // Both bindings follow this source. The first one writes 18 to its target, while the refused
    // one leaves 42 alone, just as it did at construction.
    source.setNumber(9);
    EXPECT_EQ(other.number(), 42);
}

TEST(PropertyBinding, WithoutAConverterItMakesAnIdentityOneOfItsOwn) {
    Box source, target;
    source.number_ = 3;
    auto binding = std::make_unique<PropertyBinding>(&target, "number", &source, "number",
                                                     PropertyBinding::OneWay);
    EXPECT_EQ(target.number(), 3);
    // The converter the binding made is its child, known by its own meta-object, and goes
    // with the binding.
    QPointer<Base::PropertyValueConverter> made =
        binding->findChild<Base::PropertyValueConverter*>();
    // ASSERT, because the pointer is dereferenced on the next line.
    ASSERT_FALSE(made.isNull());
    EXPECT_STREQ(made->metaObject()->className(), "Base::PropertyValueConverter");
    // Deleting the binding deletes its children, and the QPointer turns null when the converter
    // dies.
    binding.reset();
    EXPECT_TRUE(made.isNull());

    // A converter given by the caller stays the caller's.
    Doubler doubler;
    binding = std::make_unique<PropertyBinding>(&target, "number", &source, "number",
                                                PropertyBinding::OneWay, &doubler);
    EXPECT_EQ(target.number(), 6);
    // The binding did not become the parent of the caller's converter, so deleting the binding
    // does not delete the converter.
    EXPECT_EQ(binding->findChild<Base::PropertyValueConverter*>(), nullptr);
    EXPECT_NE(qobject_cast<Base::PropertyValueConverter*>(&doubler), nullptr);
}

// The target's signals are blocked while the binding writes to it, so the value arrives without
// numberChanged. The last check shows that the block is lifted afterwards.
TEST(PropertyBinding, WritingTheTargetIsNotAnnounced) {
    Box source, target;
    QSignalSpy spy(&target, &Box::numberChanged);
    PropertyBinding binding(&target, "number", &source, "number", PropertyBinding::OneWay);
    source.setNumber(5);
    EXPECT_EQ(target.number(), 5);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(target.signalsBlocked());
}

TEST(PropertyBinding, DestroyingAnObjectUnbinds) {
    auto source = std::make_unique<Box>();
    Box target;
    // TwoWay, so that a change of the target would have to be copied to the source once that is
    // gone.
    PropertyBinding binding(&target, "number", source.get(), "number", PropertyBinding::TwoWay);
    source.reset();
    target.setNumber(3);  // nothing left to copy to; must not touch the dead source
    EXPECT_EQ(target.number(), 3);

    Box newSource;
    auto deadTarget = std::make_unique<Box>();
    PropertyBinding other(deadTarget.get(), "number", &newSource, "number", PropertyBinding::OneWay);
    deadTarget.reset();
    // The opposite case: the source changes after the target has died, and the setter must still
    // complete normally.
    newSource.setNumber(4);
    EXPECT_EQ(newSource.number(), 4);
}

TEST(PropertyBinding, NotifyObjectIsFollowedThroughItsGenericSignal) {
    NotifyBox source;
    Box target;
    PropertyBinding binding(&target, "number", &source, "number", PropertyBinding::OneWay);
    source.setNumber(5);
    EXPECT_EQ(target.number(), 5);
    // Moves the target away from the source's 5. Had the binding reacted to "other", it would have
    // copied 5 again and the 0 below would be lost.
    target.setNumber(0);
    source.setOther(8);  // another property: ignored
    EXPECT_EQ(target.number(), 0);

    NotifyBox notifyTarget;
    Box plainSource;
    PropertyBinding back(&notifyTarget, "number", &plainSource, "number",
                         PropertyBinding::OneWayToSource);
    // In this mode the target is the side being followed, so here the generic signal is picked up
    // from the target.
    notifyTarget.setNumber(6);
    EXPECT_EQ(plainSource.number(), 6);
}

TEST(PropertyBinding, UnknownOrSilentPropertiesAreNotFollowed) {
    Box source, target;
    target.number_ = 5;
    PropertyBinding unknown(&target, "number", &source, "missing", PropertyBinding::OneWay);
    EXPECT_EQ(target.number(), 5);  // reading a missing property gives nothing to write

    PropertyBinding silent(&target, "number", &source, "quiet", PropertyBinding::OneWay);
    // quiet_ starts at 0, so the initial copy replaces the 5.
    EXPECT_EQ(target.number(), 0);  // the initial copy still happens
    // Writes the member through the meta-object. With no NOTIFY signal, the binding has nothing to
    // react to.
    source.setProperty("quiet", 4);
    EXPECT_EQ(target.number(), 0);
}

// The blocker does not restore the earlier state: its destructor unblocks even an object whose
// signals were blocked before it was made.
TEST(SignalBlocker, AlwaysUnblocksAndSurvivesItsObject) {
    Box box;
    box.blockSignals(true);
    { Base::SignalBlocker blocker(&box); }
    EXPECT_FALSE(box.signalsBlocked());
    {
        Base::SignalBlocker blocker(&box);
        EXPECT_TRUE(box.signalsBlocked());
    }
    auto gone = std::make_unique<Box>();
    Base::SignalBlocker blocker(gone.get());
    // The blocker is still in scope here, so its destructor runs after the box is gone and must
    // not touch it.
    gone.reset();
}

#include "test_property_binding.moc"
