#include "UpdateView.h"

#include "HighDpiPixmap.h"
#include "InertRichText.h"
#include "Version.h"
#include "ui_UpdateView.h"

#include <QFile>
#include <QLayout>

namespace SoftwareUpdate {

namespace {

const QString kIcon = QStringLiteral(":/image/messagebox-icon.png");
const QString kGap = QStringLiteral("<table width=100% height=12><tr><td></td></tr></table>");
// The elements and cells of one gap, counted against the notes'.
constexpr int kGapElements = 3;
constexpr int kGapCells = 1;

// The release notes of every version offered (a user several versions behind gets them all; the
// view scrolls): each version's notes are outside rich text, bounded on their own, so that notes
// that pass a bound show as their plain text and the others keep their markup, and all of them
// together keep within one budget of text, elements and table cells. The notes' text document
// lays a table out once, not once for each of its cells as a notice's view does, but each cell
// still costs it about a tenth of a millisecond: 1,000 cells take about a tenth of a second.
Gui::RichTextBounds notesBounds() {
    Gui::RichTextBounds bounds;
    bounds.elements = 4000;
    bounds.length = 64000;
    bounds.cells = 1000;
    return bounds;
}

QString padded(const QString& text) { return QLatin1Char(' ') + text + QLatin1Char(' '); }

}  // namespace

UpdateView::UpdateView(const QString& appName, const QString& appVersion, const Patch& patch, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::UpdateView>()), patch(patch) {
    ui->setupUi(this);
    for (QLabel* label : {ui->titleLabel, ui->releaseNotesLabel}) {
        QFont bold = label->font();
        bold.setWeight(QFont::Bold);
        label->setFont(bold);
    }
    for (QPushButton* button : {ui->actionButton, ui->laterButton, ui->skipButton}) button->setText(padded(button->text()));
    if (QFile::exists(kIcon)) ui->logoLabel->setPixmap(Gui::loadHighDpiPixmap(kIcon));
    connect(ui->skipButton, &QPushButton::clicked, this, &UpdateView::buttonClicked);
    connect(ui->laterButton, &QPushButton::clicked, this, &UpdateView::buttonClicked);
    connect(ui->actionButton, &QPushButton::clicked, this, &UpdateView::buttonClicked);
    ui->titleLabel->setText(tr("A new version of %1 is available!").arg(appName));
    ui->descriptionLabel->setText(
        tr("%1 %2 is now available\u2014you have %3. Would you like to download it now?")
            .arg(appName, Base::Version::minimize(patch.version), Base::Version::minimize(appVersion)));
    // The release notes are the feed's HTML: nothing they name is ever read or fetched, and they
    // are shown within the bounds of outside rich text.
    ui->releaseNotes->setDocument(new Gui::InertTextDocument(ui->releaseNotes));
    // Links in the notes are shown, never followed.
    ui->releaseNotes->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ui->releaseNotes->setHtml(releaseNotesHtml());
    ui->releaseNotes->document()->setDocumentMargin(0);
    if (patch.manual) ui->actionButton->setText(padded(tr("Download Update")));
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint);
    resize(sizeHint());
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

UpdateView::~UpdateView() = default;

QCheckBox* UpdateView::autoUpdateBox() const { return ui->autoUpdateBox; }

QSpacerItem* UpdateView::autoUpdateSpacer() const { return ui->autoUpdateSpacer; }

QString UpdateView::releaseNotesHtml() const {
    QString html;
    if (!patch.minimumSystemVersion.isEmpty()) {
        const bool dark = palette().color(backgroundRole()).lightness() < 100;
        const QString block = dark ? QStringLiteral("#00040E") : QStringLiteral("#fffbf1");
        const QString rule = dark ? QStringLiteral("#000F2B") : QStringLiteral("#fff0d4");
        // The feed's text, shown as it is written: it is no markup, and cut like a notice's text.
        const QString requirement =
            tr("Requires Windows %1 or higher").toHtmlEscaped().arg(Gui::boundedPlainText(patch.minimumSystemVersion));
        const QString spaces(12, QLatin1Char(' '));
        const QStringList parts = {
            QStringLiteral("<table width=100% style=\"background-color: %3; font-size: %1pt\"; >"),
            QStringLiteral("<tr>"),
            QStringLiteral("<td style=\"padding-left: 19px; padding-top: 7px; padding-bottom: 7px; "
                           "padding-right: 7px\">"),
            QStringLiteral("%2"),
            QStringLiteral("</td>"),
            QStringLiteral("</table>"),
            QStringLiteral("<table width=100% height=1 style=\"background-color: %4;\"><tr><td></td></tr></table>"),
            kGap,
        };
        html += parts.join(spaces).arg(QString::number(ui->descriptionLabel->font().pointSize()), requirement, block,
                                       rule);
    }
    Gui::RichTextBounds left = notesBounds();
    for (const QString& description : patch.descriptions) {
        // Nothing more fits: the older versions' notes are left out, and an ellipsis says so.
        if (left.length <= 1 || left.elements < kGapElements || left.cells < kGapCells) {
            html += QStringLiteral("<p>\u2026</p>");
            break;
        }
        left.elements -= kGapElements;
        left.cells -= kGapCells;
        const Gui::BoundedText notes = Gui::boundRichText(description, left);
        html += notes.html + kGap;
        left.length -= notes.length;
        left.elements -= notes.elements;
        left.cells -= notes.cells;
    }
    return html;
}

void UpdateView::buttonClicked() {
    if (sender() == ui->actionButton)
        emit installSelected(patch.manual, patch.link);
    else if (sender() == ui->skipButton)
        emit skipSelected();
    else
        emit laterSelected();
}

}  // namespace SoftwareUpdate
