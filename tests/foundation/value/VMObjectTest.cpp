/*
 * Checks the base object's reference counting, its name and hash, and copying, then the answers
 * that objects and strings share as values, and last how a bitmap holder owns its bitmap and
 * attachment. Destruction is made visible by subclasses whose destructors write to a variable of
 * the test, which can still be read once the object is gone.
 */
#include <gtest/gtest.h>

#include "foundation/imaging/KRBitmap.h"
#include "foundation/value/VMObject.h"
#include "foundation/value/VMString.h"

namespace {

// An object that reports its own deletion.
class WatchedObject : public VMObject {
public:
    // The flag must outlive the object, since the destructor writes through the pointer.
    explicit WatchedObject(bool* deleted, const VMString* name = nullptr) : VMObject(name), deleted(deleted) {}

protected:
    ~WatchedObject() override { *deleted = true; }

private:
    bool* deleted;
};

// A bitmap that reports its own deletion.
class WatchedBitmap : public KRBitmap {
public:
    // Counts instead of setting a flag, so a bitmap deleted twice would not pass as deleted once.
    explicit WatchedBitmap(int* deleted) : KRBitmap(1, 1), deleted(deleted) {}
    ~WatchedBitmap() override { ++*deleted; }

private:
    int* deleted;
};

// Reports the holder's own end, so a test can check that the holder really died along with what it
// held.
class WatchedBitmapObject : public VMBitmapObject {
public:
    explicit WatchedBitmapObject(bool* deleted) : deleted(deleted) {}

protected:
    ~WatchedBitmapObject() override { *deleted = true; }

private:
    bool* deleted;
};

// Text of a string handed out with a reference; releases that reference.
std::string TakeText(VMString* s)
{
    // Copies before releasing, since the release may destroy the string. The caller must own the
    // reference that is dropped.
    std::string text(s->GetData() ? s->GetData() : "", s->GetLength());
    s->Release();
    return text;
}

} // namespace

TEST(VMObjectTest, CountStartsAtOneAndTheLastReleaseDestroys)
{
    bool deleted = false;
    WatchedObject* object = new WatchedObject(&deleted);
    EXPECT_EQ(object->GetRefCount(), 1);
    object->AddRef();
    EXPECT_EQ(object->GetRefCount(), 2);
    object->Release();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(object->GetRefCount(), 1);
    // The pointer is dangling after this, so only the flag may be read.
    object->Release();
    EXPECT_TRUE(deleted);
}

TEST(VMObjectTest, ReleaseIfUnusedDestroysOnlyAtZeroOrBelow)
{
    bool deleted = false;
    WatchedObject* object = new WatchedObject(&deleted);
    // Takes no reference away: at a count of 1 it does nothing, and the object still needs its
    // ordinary Release.
    object->ReleaseIfUnused();
    EXPECT_FALSE(deleted);
    object->AddRef();
    object->Release();
    object->ReleaseIfUnused();
    EXPECT_FALSE(deleted);
    object->Release();
    EXPECT_TRUE(deleted);
}

TEST(VMObjectTest, NameHashFoldsCaseAndMatchesTheTextHash)
{
    VMString layer("Layer"), upper("LAYER"), other("Layer2");
    VMObject* a = new VMObject(&layer);
    VMObject* b = new VMObject(&upper);
    VMObject* c = new VMObject(&other);
    EXPECT_EQ(a->GetHash(), layer.GetTextHash());
    EXPECT_EQ(a->GetHash(), b->GetHash());
    EXPECT_NE(a->GetHash(), c->GetHash());
    EXPECT_EQ(a->GetHash(), VMClassIdOf("layer")) << "the hash is the CRC-32 of the folded name";
    // SetName returns the new hash. Folding affects the hash alone; the display name keeps its
    // capitals.
    EXPECT_EQ(c->SetName(&upper), b->GetHash());
    EXPECT_EQ(TakeText(c->GetDisplayName()), "LAYER");
    a->Release();
    b->Release();
    c->Release();
}

// The name is shown if there is one, otherwise a nonzero hash as 0x and eight digits, so 0x1234 is
// padded to 0x00001234. With neither, the text is empty.
TEST(VMObjectTest, DisplayNameFallsBackToTheHash)
{
    VMObject* unnamed = new VMObject(nullptr);
    EXPECT_EQ(unnamed->GetHash(), 0u);
    EXPECT_EQ(TakeText(unnamed->GetDisplayName()), "");

    VMString empty("");
    unnamed->SetNameHash(&empty, 0x1234);
    EXPECT_EQ(unnamed->GetHash(), 0x1234u);
    EXPECT_EQ(TakeText(unnamed->GetDisplayName()), "0x00001234");

    VMString name("Base");
    unnamed->SetNameHash(&name, 0xABCDEF01);
    EXPECT_EQ(unnamed->GetHash(), 0xABCDEF01u) << "the given hash is kept, not recomputed";
    EXPECT_EQ(TakeText(unnamed->GetDisplayName()), "Base");
    unnamed->Release();
}

TEST(VMObjectTest, DisplayNameAndToStringHandOutTheNameWithAReference)
{
    VMString text("Texture");
    VMObject* object = new VMObject(&text);
    // Both calls hand out the same string, each with a reference of its own, so each result needs
    // its own release.
    VMString* shown = object->GetDisplayName();
    VMString* again = object->ToString();
    EXPECT_EQ(shown, again) << "both are the object's own name string";
    shown->Release();
    again->Release();
    // The object's own reference is still there.
    EXPECT_EQ(TakeText(object->GetDisplayName()), "Texture");
    object->Release();
}

TEST(VMObjectTest, CopyTakesNameAndStoredHash)
{
    VMString text("Base");
    VMObject* from = new VMObject;
    // Sets a hash by hand instead of deriving it from "Base", which shows that Copy takes the
    // stored value and does not compute it again.
    from->SetNameHash(&text, 77);
    VMObject* to = new VMObject;
    EXPECT_TRUE(to->Copy(from));
    EXPECT_EQ(to->GetHash(), 77u);
    EXPECT_EQ(TakeText(to->GetDisplayName()), "Base");
    // Copying from null or from itself reports success and changes nothing.
    EXPECT_TRUE(to->Copy(nullptr));
    EXPECT_TRUE(to->Copy(to));
    EXPECT_EQ(to->GetHash(), 77u);

    // The copy's name shares the text but is a string of its own: renaming one leaves the other.
    VMString renamed("Other");
    from->SetName(&renamed);
    EXPECT_EQ(TakeText(to->GetDisplayName()), "Base");
    from->Release();
    to->Release();
}

TEST(VMObjectTest, AnswersOfTheReferenceCountedValues)
{
    VMObject* object = new VMObject;
    VMString* text = new VMString("x");
    EXPECT_TRUE(object->IsObject());
    EXPECT_FALSE(text->IsObject());
    EXPECT_TRUE(text->IsString());
    EXPECT_FALSE(object->IsString());
    // The casts give both pointers one type, which the braced list needs.
    for (VMValue* value : {static_cast<VMValue*>(object), static_cast<VMValue*>(text)}) {
        EXPECT_FALSE(value->IsArray());
        EXPECT_TRUE(value->IsScalar());
        EXPECT_EQ(value->GetError(), -1);
        EXPECT_FALSE(value->Contains(value));
        EXPECT_TRUE(value->IsSame(value));
        EXPECT_EQ(value->Reserved19(), nullptr);
        EXPECT_FALSE(value->Equals(nullptr));
    }
    EXPECT_FALSE(object->IsSame(text));
    EXPECT_EQ(object->Reserved38(), -1);
    EXPECT_EQ(object->Reserved40(), -1);

    // A string's ToString returns the string itself with one more reference, hence the extra
    // release.
    VMString* same = text->ToString();
    EXPECT_EQ(same, text);
    same->Release();
    object->Release();
    text->Release();
}

TEST(VMObjectTest, CopyAndReleaseDropsTheTemporary)
{
    bool deleted = false;
    VMString text("Temp");
    WatchedObject* temporary = new WatchedObject(&deleted, &text);
    VMObject* target = new VMObject;
    // Uses up the caller's reference. It was the last one, so the temporary is gone afterwards and
    // must not be touched.
    target->CopyAndRelease(temporary);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(TakeText(target->GetDisplayName()), "Temp");
    target->CopyAndRelease(nullptr);
    target->Release();

    VMString* s = new VMString;
    VMString* source = new VMString("abc");
    // The second reference keeps the source alive through the call, so its buffer can be compared:
    // equal pointers show that the text is shared, not duplicated.
    source->AddRef();
    s->CopyAndRelease(source);
    EXPECT_EQ(s->Compare("abc"), 0);
    EXPECT_EQ(source->GetBuffer(), s->GetBuffer());
    source->Release();
    s->Release();
}

TEST(VMBitmapObjectTest, DestroyReleasesTheAttachment)
{
    bool objectDeleted = false, attachmentDeleted = false;
    WatchedObject* attachment = new WatchedObject(&attachmentDeleted);
    WatchedBitmapObject* holder = new WatchedBitmapObject(&objectDeleted);
    // The holder adds a reference, making 2. The test then drops its own, so the attachment's life
    // hangs on the holder.
    holder->SetAttachment(attachment);
    attachment->Release();
    EXPECT_FALSE(attachmentDeleted) << "the holder keeps its own reference";
    EXPECT_EQ(holder->GetAttachment(), attachment);
    EXPECT_EQ(holder->GetBitmap(), nullptr);
    holder->Release();
    EXPECT_TRUE(objectDeleted);
    EXPECT_TRUE(attachmentDeleted);
}

// Deleting the held bitmap used to do nothing, so every texture bitmap leaked with its holder.
TEST(VMBitmapObjectTest, DeletesItsBitmap)
{
    int first = 0, second = 0;
    VMBitmapObject* holder = new VMBitmapObject();
    WatchedBitmap* a = new WatchedBitmap(&first);
    holder->SetBitmap(a);
    // Deleting the old bitmap without comparing the pointers first would leave the holder with a
    // deleted one.
    holder->SetBitmap(a);
    EXPECT_EQ(first, 0) << "setting the same bitmap again keeps it";
    // The holder owns what it is given, so the test keeps no pointer to delete. Replacing the
    // bitmap deletes the first at once, and the second goes with the holder.
    holder->SetBitmap(new WatchedBitmap(&second));
    EXPECT_EQ(first, 1);
    holder->Release();
    EXPECT_EQ(second, 1);
}
