#pragma once
// One way of ordering the rows of a SortFilterModel, with the name a view shows for it.
#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace Gui {

class SorterDescription {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
public:
    QString title;
    QString text;
};

class Sorter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(Gui::SorterDescription description READ description CONSTANT)
    Q_PROPERTY(bool hasDescription READ hasDescription CONSTANT)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY sorterChanged)
public:
    // True when the left object sorts before the right one; either may be null.
    using Comparator = std::function<bool(QObject*, QObject*)>;

    Sorter(const QString& name, Comparator comparator, std::optional<int> key = std::nullopt,
           QObject* parent = nullptr);

    QString name() const { return m_name; }
    std::optional<int> key() const { return m_key; }
    // An empty description while hasDescription is false.
    SorterDescription description() const { return m_description.value_or(SorterDescription()); }
    bool hasDescription() const { return m_description.has_value(); }
    void setDescription(const QString& title, const QString& text);
    // Shown state only: ordering does not look at it.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    bool lessThan(QObject* left, QObject* right) const { return m_comparator(left, right); }

signals:
    void sorterChanged();

private:
    QString m_name;
    Comparator m_comparator;
    std::optional<SorterDescription> m_description;
    std::optional<int> m_key;
    bool m_enabled = false;
};

}  // namespace Gui

Q_DECLARE_METATYPE(Gui::SorterDescription)
