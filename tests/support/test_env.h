#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A temporary home folder with the project's fake outside programs first on PATH.
// HOME and PATH are restored when it goes away.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    QString home() const { return home_dir.path(); }
    // A scratch folder inside the temporary home.
    QString path(const QString &relative) const;
    // Writes bytes into a file below the home (folders created as needed); returns its path.
    QString write_file(const QString &relative, const QByteArray &bytes) const;

private:
    QTemporaryDir home_dir;
    QByteArray old_home, old_path;
};

// Reads a whole file; empty when it cannot be read.
QByteArray read_bytes(const QString &path);
