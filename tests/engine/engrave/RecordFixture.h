// Test helpers for engraving records: write an object back to bytes, and read a record
// built by hand and compare its rewrite with the bytes when the schema is the current one.
#pragma once

#include "MeasureFixture.h"

namespace QV::test {

inline Bytes ObjectBytes(const CObject* pObject) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(pObject);
        ar.Close();
    }
    return file.Detach();
}

// Reads the record; when nSchema is the current schema the object must write the same
// bytes back.
template <class T> std::unique_ptr<T> ReadAndRewrite(const RecordBytes& record, int nSchema) {
    std::unique_ptr<T> object = ReadRecord<T>(record.bytes);
    EXPECT_NE(nullptr, object);
    if (object != nullptr && nSchema == 513) {
        EXPECT_TRUE(SameBytes(record.bytes, ObjectBytes(object.get())));
    }
    return object;
}

} // namespace QV::test
