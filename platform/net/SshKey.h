#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A private key for SSH public-key login, kept as its text (OpenSSH "BEGIN OPENSSH PRIVATE KEY"
// form or a PEM form). The text is wiped from memory when the key goes. Keys with a passphrase
// are refused: the client has no passphrase to give.
class SshKey {
public:
    ~SshKey();
    SshKey(SshKey&& other) noexcept;
    SshKey& operator=(SshKey&& other) noexcept;
    SshKey(const SshKey&) = delete;
    SshKey& operator=(const SshKey&) = delete;

    // The whole file as key text; empty (with the reason in *error) when it cannot be read.
    static QByteArray loadText(const QString& path, QString* error = nullptr);
    // Parses key text; nothing (with the reason in *error) when it is no unencrypted private key
    // in one of the known forms.
    static std::optional<SshKey> fromPrivateKeyText(const QByteArray& text,
                                                    QString* error = nullptr);

    const QByteArray& text() const { return text_; }
    // "OpenSSH" or "PEM".
    QString form() const { return form_; }

private:
    SshKey(QByteArray text, QString form) : text_(std::move(text)), form_(std::move(form)) {}
    void wipe();

    QByteArray text_;
    QString form_;
};
