#pragma once

// Where the console keeps its own small files (config.dat with the link groups, q7.dat with the last
// image). We prefer the folder the program runs from, as always; an installed copy usually cannot write
// there, so such a copy keeps them in the per-user application data folder instead. Reading and writing
// always go to the same folder.

#include <QString>

// The folder for the console's files; resolved once, on first use.
QString programFolder();
// programFolder() + "/" + fileName.
QString programFilePath(const QString &fileName);

// Tests point the files at a folder of their own; an empty folder goes back to the normal choice.
void setProgramFolderOverride(const QString &folder);

// `preferred` when a file can be created in it, otherwise the per-user application data folder (created
// when missing).
QString chooseDataFolder(const QString &preferred);
// Whether a file can be created in `folder`; when not, *why gets the file system's own words.
bool isFolderWritable(const QString &folder, QString *why = nullptr);

// Sets the hidden attribute where the file system has one (Windows); a no-op everywhere else.
void markFileHidden(const QString &path);
