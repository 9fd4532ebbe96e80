#pragma once
// A list of values and the index of the chosen one: the model behind every choice list of the
// interface. QML shows `list` and reads and writes `index`; the owner reacts to indexChanged.
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace Gui {

class ListModelWithIndex : public QObject {
    Q_OBJECT
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)
    Q_PROPERTY(QStringList list READ list NOTIFY listChanged)
    Q_PROPERTY(QVariantList variantList READ variantList NOTIFY variantListChanged)
public:
    // Nothing is chosen (index -1) until the owner sets the index.
    explicit ListModelWithIndex(const QVariantList& values = QVariantList());

    int index() const { return m_index; }
    // Ignored when unchanged or outside -1..count-1.
    void setIndex(int index);
    // The chosen value; invalid when nothing is chosen.
    QVariant value() const;
    // Every value as text, built anew on each read.
    QStringList list() const;
    QVariantList variantList() const { return m_values; }
    // A different list moves the index to the first entry (or to -1 when empty).
    void setVariantList(const QVariantList& values);

signals:
    void indexChanged(int prevIndex);
    void listChanged();
    void variantListChanged();
    void valueChanged();

private:
    QVariantList m_values;
    int m_index = -1;
};

}  // namespace Gui
