#pragma once
// Mappings between a position on a scale of 0 to 100 and a value in a range, for sliders whose
// value should not grow evenly with the handle. Equal ends (a = b) divide by zero and give
// infinity or NaN, as floating point does.
#include <QObject>

namespace Gui {
namespace Qml {

class RangeFunction : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE virtual double map(double x) = 0;
    Q_INVOKABLE virtual double reverse(double y) = 0;

protected:
    // Changes below the double epsilon are no changes.
    static bool unchanged(double stored, double value);
};

// The straight line through (0, a) and (100, b); not clamped.
class LinearFunc : public RangeFunction {
    Q_OBJECT
    Q_PROPERTY(double a READ a WRITE setA NOTIFY aChanged)
    Q_PROPERTY(double b READ b WRITE setB NOTIFY bChanged)
public:
    explicit LinearFunc(double a = 0, double b = 0, QObject* parent = nullptr);

    double a() const { return m_a; }
    double b() const { return m_b; }
    void setA(double a);
    void setB(double b);

    double map(double x) override;
    double reverse(double y) override;

signals:
    void aChanged();
    void bChanged();

private:
    double m_a;
    double m_b;
};

// A hyperbola through (0, a) and (100, b) with its pole beyond 100: it rises slowly first and
// fast near the end; the curvature c sets how late (the smaller, the straighter).
class SlowGrowthHyperbole : public RangeFunction {
    Q_OBJECT
    Q_PROPERTY(double a READ a WRITE setA NOTIFY aChanged)
    Q_PROPERTY(double b READ b WRITE setB NOTIFY bChanged)
    Q_PROPERTY(double c READ c WRITE setC NOTIFY cChanged)
public:
    explicit SlowGrowthHyperbole(double a = 0, double b = 0, double c = 1, QObject* parent = nullptr);

    double a() const { return m_a; }
    double b() const { return m_b; }
    double c() const { return m_c; }
    void setA(double a);
    void setB(double b);
    void setC(double c);

    double map(double x) override;
    double reverse(double y) override;

signals:
    void aChanged();
    void bChanged();
    void cChanged();

private:
    void recompute();

    double m_a;
    double m_b;
    double m_c;
    double m_k = 0;  // the pole
    double m_m = 0;  // the offset
};

}  // namespace Qml
}  // namespace Gui
