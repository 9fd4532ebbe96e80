#pragma once
// The program's own compiled translation of one language (the build's folder "translation"
// beside the program), installed in the application for as long as the object lives. A test
// that includes this defines TRALUME_TRANSLATION_DIR and depends on tralume_translations.
#include <QCoreApplication>
#include <QString>
#include <QTranslator>

namespace tralume::test {

class installed_translation {
public:
    explicit installed_translation(const QString& language) {
        loaded_ = translator_.load(QStringLiteral("Tralume_") + language, QStringLiteral(TRALUME_TRANSLATION_DIR));
        if (loaded_) QCoreApplication::installTranslator(&translator_);
    }
    ~installed_translation() { QCoreApplication::removeTranslator(&translator_); }
    installed_translation(const installed_translation&) = delete;
    installed_translation& operator=(const installed_translation&) = delete;

    bool loaded() const { return loaded_; }

private:
    QTranslator translator_;
    bool loaded_ = false;
};

}  // namespace tralume::test
