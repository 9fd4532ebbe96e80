#pragma once
// A filter of a SortFilterModel: a named, described rule that hides the rows it rejects while
// it is enabled. SwitchFilter is the plain on/off kind (the "basic" group of a view); every
// other kind belongs to the "advanced" group.
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

namespace Gui {

class FilterDescription {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
public:
    QString title;
    QString text;
};

class Filter : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString type READ type CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(Gui::FilterDescription description READ description CONSTANT)
    Q_PROPERTY(bool hasDescription READ hasDescription CONSTANT)
public:
    using StateValues = QList<QPair<QByteArray, QByteArray>>;

    // An empty key means the filter has none.
    Filter(const QString& name, const QString& key = QString(), QObject* parent = nullptr);

    QString name() const { return m_name; }
    const std::optional<QString>& key() const { return m_key; }
    // An empty description while hasDescription is false.
    FilterDescription description() const { return m_description.value_or(FilterDescription()); }
    bool hasDescription() const { return m_description.has_value(); }
    void setDescription(const QString& title, const QString& text);

    virtual QString type() const = 0;
    virtual bool isEnabled() const = 0;
    // Must take a null object (a row that carries no object).
    virtual bool accept(QObject* object) const = 0;
    Q_INVOKABLE virtual void reset() = 0;
    // Key and value pairs that describe the state, for reports.
    virtual StateValues stateValues() const = 0;

signals:
    void filterChanged();

private:
    std::optional<QString> m_key;
    QString m_name;
    std::optional<FilterDescription> m_description;
};

class SwitchFilter : public Filter {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY filterChanged)
public:
    using Predicate = std::function<bool(QObject*)>;

    SwitchFilter(const QString& name, Predicate predicate, const QString& key = QString(), QObject* parent = nullptr);

    void setEnabled(bool enabled);

    QString type() const override;
    bool isEnabled() const override { return m_enabled; }
    bool accept(QObject* object) const override { return m_predicate(object); }
    void reset() override;
    StateValues stateValues() const override;

private:
    bool m_enabled = false;
    Predicate m_predicate;
};

}  // namespace Gui

Q_DECLARE_METATYPE(Gui::FilterDescription)
