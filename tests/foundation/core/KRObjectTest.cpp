#include "foundation/core/KRObject.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string Text(const KRString& s)
{
    return s.GetData() ? std::string(s.GetData(), static_cast<size_t>(s.GetLength())) : std::string();
}

// Reports its own destruction, so a test can see when Dispose deleted it.
class Watched : public KRObject {
public:
    explicit Watched(bool* gone) : KRObject("watched"), gone(gone) {}
    ~Watched() override { *gone = true; }

private:
    bool* gone;
};

} // namespace

TEST(KRObject, DefaultNamesCountFromZero)
{
    // As in a fresh process: the counter starts at 0.
    KRObject::defaultNameCounter = 0;
    KRObject first;
    KRObject second(static_cast<const char*>(nullptr));
    EXPECT_EQ(Text(first.GetName()), "Object-0");
    EXPECT_EQ(Text(second.GetName()), "Object-1");

    // A given name, even "", uses no counter value.
    KRObject empty("");
    EXPECT_NE(empty.GetName().GetData(), nullptr);
    EXPECT_EQ(empty.GetName().GetLength(), 0);
    KRObject emptyString{KRString("")};
    EXPECT_EQ(emptyString.GetName().GetLength(), 0);
    KRObject named{KRString("layer")};
    EXPECT_EQ(Text(named.GetName()), "layer");
    EXPECT_EQ(KRObject::defaultNameCounter, 2);

    // Only a string without data asks for a default name.
    KRObject third{KRString()};
    EXPECT_EQ(Text(third.GetName()), "Object-2");
    EXPECT_EQ(Text(KRObject::GetDefaultName()), "Object-3");
}

TEST(KRObject, Names)
{
    KRObject object("a");
    KRString given("brush");
    object.SetName(given);
    EXPECT_EQ(object.GetName().GetBuffer(), given.GetBuffer());
    KRString read = object.GetName();
    EXPECT_EQ(read.GetBuffer(), given.GetBuffer());

    object.SetName(static_cast<const char*>(nullptr));
    EXPECT_NE(object.GetName().GetData(), nullptr);
    EXPECT_EQ(object.GetName().GetLength(), 0);
    object.SetName("表示");
    EXPECT_EQ(Text(object.GetName()), "表示");

    EXPECT_FALSE(object.Reserved1());
    EXPECT_EQ(object.Reserved5(), 0);
    EXPECT_NE(Text(object.GetClassName()).find("KRObject"), std::string::npos);
    bool gone = false;
    Watched watched(&gone);
    EXPECT_NE(Text(watched.GetClassName()).find("Watched"), std::string::npos);
}

TEST(KRObject, ReferenceCountingDisposesAtZero)
{
    bool gone = false;
    KRObject* object = new Watched(&gone);
    EXPECT_EQ(object->refCount, 0);
    object->AddRef();
    object->AddRef();
    object->Release();
    EXPECT_FALSE(gone);
    EXPECT_EQ(object->refCount, 1);
    object->Release();
    EXPECT_TRUE(gone);

    // Released once without ever being taken: the count goes below 0 and it is disposed.
    gone = false;
    object = new Watched(&gone);
    object->Release();
    EXPECT_TRUE(gone);
}
