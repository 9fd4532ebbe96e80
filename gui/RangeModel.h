#pragma once
// Two handles inside fixed limits (a range slider), compared with a tolerance so that a move
// smaller than it does not announce anything. `set` says whether the range differs from the
// full span. Whole-number ranges read the left handle rounded down and the right rounded up.
#include <QObject>

#include <optional>
#include <utility>

namespace Gui {

class RangeModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(double min READ min CONSTANT)
    Q_PROPERTY(double max READ max CONSTANT)
    Q_PROPERTY(bool maxDefined READ maxDefined CONSTANT)
    Q_PROPERTY(bool doublePermitted READ doublePermitted CONSTANT)
    Q_PROPERTY(double leftValue READ leftValue WRITE setLeftValue NOTIFY leftValueChanged)
    Q_PROPERTY(double rightValue READ rightValue WRITE setRightValue NOTIFY rightValueChanged)
    Q_PROPERTY(bool set READ set NOTIFY setChanged)
public:
    // The lower and the upper bound; each is present only when its handle is moved in from its
    // limit by more than half a unit.
    using Bounds = std::pair<std::optional<double>, std::optional<double>>;

    RangeModel(double min, double max, bool maxDefined, bool doublePermitted, QObject* parent = nullptr);

    double min() const { return m_min; }
    double max() const { return m_max; }
    bool maxDefined() const { return m_maxDefined; }
    bool doublePermitted() const { return m_doublePermitted; }

    double leftValue() const;
    double rightValue() const;
    // Only the lower limit applies: the left handle may pass the right one and max.
    void setLeftValue(double value);
    // Only the upper limit applies.
    void setRightValue(double value);
    // Unlike the single setters, tests each value after clamping it.
    void setValues(double left, double right);
    bool set() const;
    // Back to the full span; announces all three changes even when nothing moved.
    Q_INVOKABLE void reset();
    Bounds bounds() const;

signals:
    void leftValueChanged();
    void rightValueChanged();
    void setChanged();

private:
    bool near(double x, double y) const;

    double m_min;
    double m_max;
    bool m_maxDefined;
    double m_leftValue;
    double m_rightValue;
    bool m_doublePermitted;
};

}  // namespace Gui
