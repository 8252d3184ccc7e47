#pragma once

class QLineEdit;

namespace jem {

// A password field that shows a stored secret (the MD5 text of the password, filled in by the
// program): the user's first edit replaces that secret instead of changing it, since nobody
// can edit a digest they never typed. What the user typed or pasted stays, the secret goes;
// a deletion empties the field. Text the program sets counts as stored again.
void ReplaceStoredSecretOnEdit(QLineEdit* field);

} // namespace jem
