/*
 * Checks a manager of GL vertex buffers and the helpers in VboUtils that draw through it. A draw
 * is allowed only when the vertex, normal, colour and texture coordinate setters were called
 * equally often, so a test specifies all four kinds and marks the ones it does not use as absent.
 * Buffers come as holders that pair a shared buffer name with a header describing the records;
 * when the last copy goes, the name becomes invalid at once, and GL deletes it at the next frame
 * boundary. Results are judged by pixels read back from a bitmap, by GL state, or by the text of
 * the exception thrown. The VboUtils tests near the end describe records by a header and leave the
 * setter calls to Draw.
 */
#include "RenderFixture.h"

#include "core/render/VboUtils.h"
#include "core/render/VyvGLException.h"
#include "core/render/VyvVboManager.h"

#include <GL/glew.h>

#include <functional>
#include <memory>
#include <string>

using namespace Vy;
using VyTest::ReadPixelRGBA;

namespace {

// As a buffer name this marks an array as absent. It differs from 0, which stands for client
// memory and makes the pointer a real address.
constexpr GLuint kAbsent = static_cast<GLuint>(-1);

bool ClientState(GLenum kind)
{
    return glIsEnabled(kind) == GL_TRUE;
}

// Gives an address when the array was specified from client memory, but a byte offset when it was
// specified from a bound buffer, so null can mean the start of a buffer.
const void* VertexPointer()
{
    void* pointer = nullptr;
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    return pointer;
}

// Returns the text of the exception the action throws, or an empty string when it throws none.
// Comparing with "" therefore asserts that the action went through.
std::string Message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// A frame on a bitmap with the context's VBO manager at hand.
class VboFrame : public VyTest::BitmapFrame {
protected:
    VyvVboManager& vbo() { return *context.GetVboMan(); }

    // Specifies the three other kinds as absent.
    void OthersAbsent()
    {
        // One call of each setter matches one SetVertexPointer. The zeros and nulls are fillers,
        // as an absent array has no type, stride or data.
        vbo().SetNormalPointer(kAbsent, 0, 0, nullptr);
        vbo().SetColorPointer(kAbsent, 0, 0, 0, nullptr);
        vbo().SetTexCoordPointer(kAbsent, 0, 0, 0, nullptr);
    }

    // Stores the floats but leaves the header of the holder unset, so a caller must name the
    // layout itself, through a setter or by filling in the entries. The buffer stays bound to
    // GL_ARRAY_BUFFER afterwards.
    VyvVboHolder Filled(const std::vector<float>& data)
    {
        VyvVboHolder holder = vbo().CreateVbo();
        vbo().SetBufferData(*holder.first, GL_ARRAY_BUFFER, static_cast<long long>(data.size() * sizeof(float)),
                            data.data(), GL_STATIC_DRAW);
        return holder;
    }

    // Three points of two floats: a right triangle with legs of 32 along both axes. It covers
    // pixels such as (3, 3) and (4, 4), and its record 1 is the point (32, 0).
    const std::vector<float> triangle = {0, 0, 32, 0, 0, 32};
};

} // namespace

TEST_F(VboFrame, EveryDrawNeedsAllFourKindsAsOftenAsTheVertexArray)
{
    vbo().SetVertexPointer(0, 2, GL_FLOAT, 0, triangle.data());
    vbo().SetVertexPointer(0, 2, GL_FLOAT, 0, triangle.data());
    OthersAbsent();
    // Two vertex calls stand against one of each other kind, and the normal count is the first to
    // be reported. The failing draw also levels the counts: had they gone on, the next set would
    // make 3 against 2 and fail as well.
    EXPECT_EQ(Message([&] { vbo().DrawArrays(GL_TRIANGLES, 0, 3); }),
              "SetNormalPointer count != SetVertexPointer count");
    // The counts are equal again: a complete set of arrays draws.
    vbo().SetVertexPointer(0, 2, GL_FLOAT, 0, triangle.data());
    OthersAbsent();
    glColor4f(1, 1, 0, 1);
    EXPECT_EQ(Message([&] { vbo().DrawArrays(GL_TRIANGLES, 0, 3); }), "");
    EXPECT_EQ(ReadPixelRGBA(4, 4), (std::array<int, 4>{255, 255, 0, 255}));

    struct Case {
        int missing; // 1 normal, 2 colour, 3 texture coordinate
        const char* message;
    };
    const Case cases[] = {{1, "SetNormalPointer count != SetVertexPointer count"},
                          {2, "SetColorPointer count != SetVertexPointer count"},
                          {3, "SetTexCoordPointer count != SetVertexPointer count"}};
    // Each round depends on the failed draw before it having levelled the counts. Otherwise the
    // second round, with 2 vertex calls and 1 normal call, would report the normals again instead
    // of the colours.
    for (const Case& c : cases) {
        vbo().SetVertexPointer(0, 2, GL_FLOAT, 0, triangle.data());
        if (c.missing != 1)
            vbo().SetNormalPointer(kAbsent, 0, 0, nullptr);
        if (c.missing != 2)
            vbo().SetColorPointer(kAbsent, 0, 0, 0, nullptr);
        if (c.missing != 3)
            vbo().SetTexCoordPointer(kAbsent, 0, 0, 0, nullptr);
        EXPECT_EQ(Message([&] { vbo().DrawArrays(GL_TRIANGLES, 0, 3); }), c.message);
    }
}

TEST_F(VboFrame, AbsentAndClientMemoryArraysSwitchClientStates)
{
    const std::vector<float> normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    vbo().SetVertexPointer(0, 2, GL_FLOAT, 0, triangle.data());
    vbo().SetNormalPointer(0, GL_FLOAT, 0, normals.data()); // lighting is off: absent
    vbo().SetColorPointer(kAbsent, 0, 0, 0, nullptr);
    vbo().SetTexCoordPointer(0, 2, GL_FLOAT, 0, triangle.data()); // texturing is off: absent
    EXPECT_TRUE(ClientState(GL_VERTEX_ARRAY));
    EXPECT_FALSE(ClientState(GL_NORMAL_ARRAY));
    EXPECT_FALSE(ClientState(GL_TEXTURE_COORD_ARRAY));
    // Passes with two arrays given but switched off, so a setter counts even where the context
    // state makes its array absent.
    vbo().DrawArrays(GL_TRIANGLES, 0, 3);

    context.EnableLighting();
    vbo().SetVertexPointer(0, 2, GL_FLOAT, 0, triangle.data());
    vbo().SetNormalPointer(0, GL_FLOAT, 0, normals.data());
    vbo().SetColorPointer(kAbsent, 0, 0, 0, nullptr);
    vbo().SetTexCoordPointer(kAbsent, 0, 0, 0, nullptr);
    // The same normal pointer as before now switches the array on; lighting is the only thing that
    // changed for it.
    EXPECT_TRUE(ClientState(GL_NORMAL_ARRAY));
    vbo().DrawArrays(GL_TRIANGLES, 0, 3);
    context.DisableLighting();

    // Ending the frame has to switch off all four client states. One left on would let a later
    // draw read from vectors that no longer exist.
    vbo().OnEndDraw(&context);
    for (GLenum kind : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
        EXPECT_FALSE(ClientState(kind)) << std::hex << kind;
}

TEST_F(VboFrame, ColourArrayIsAbsentInSelectionModeButStillCounts)
{
    GLuint selection[16];
    // GL requires the selection buffer to be set before it enters selection mode; the other order
    // is an invalid operation.
    glSelectBuffer(16, selection);
    glRenderMode(GL_SELECT);
    // Three vertices with four bytes each.
    const std::vector<unsigned char> colours(12, 255);
    vbo().SetVertexPointer(0, 2, GL_FLOAT, 0, triangle.data());
    vbo().SetNormalPointer(kAbsent, 0, 0, nullptr);
    vbo().SetColorPointer(0, 4, GL_UNSIGNED_BYTE, 0, colours.data());
    vbo().SetTexCoordPointer(kAbsent, 0, 0, 0, nullptr);
    EXPECT_FALSE(ClientState(GL_COLOR_ARRAY));
    // The empty message shows that the colour call was counted although its array stayed off. No
    // pixel is read, because selection mode writes nothing to the frame buffer.
    EXPECT_EQ(Message([&] { vbo().DrawArrays(GL_TRIANGLES, 0, 3); }), "");
    // The render mode is state of the context, so it is put back for whatever is drawn next.
    glRenderMode(GL_RENDER);
}

TEST_F(VboFrame, ABufferIsSpecifiedOncePerKindAndFrameClientMemoryEveryTime)
{
    const VyvVboHolder buffer = Filled({0, 0, 32, 0, 0, 32, 5, 5});
    vbo().SetVertexPointer(*buffer.first, 2, GL_FLOAT, 0, nullptr);
    OthersAbsent();
    // Offset 8 skips one point of two floats. It differs from the first offset only so that the
    // pointer read back tells whether this call reached GL.
    vbo().SetVertexPointer(*buffer.first, 2, GL_FLOAT, 0, reinterpret_cast<const void*>(8));
    OthersAbsent();
    EXPECT_EQ(VertexPointer(), nullptr) << "setting the array again from the same buffer is skipped";
    // Two complete sets precede this draw. Equal counts are what matters, not exactly one call of
    // each setter.
    vbo().DrawArrays(GL_TRIANGLES, 0, 3);

    // Equal values at another address: only the pointer can tell which of the two vectors GL was
    // given.
    const std::vector<float> other = triangle;
    vbo().SetVertexPointer(0, 2, GL_FLOAT, 0, triangle.data());
    OthersAbsent();
    EXPECT_EQ(VertexPointer(), triangle.data());
    vbo().SetVertexPointer(0, 2, GL_FLOAT, 0, other.data());
    OthersAbsent();
    EXPECT_EQ(VertexPointer(), other.data()) << "client memory is specified every time";
    vbo().DrawArrays(GL_TRIANGLES, 0, 3);
}

TEST_F(VboFrame, IgnoringAPresentKindSwitchesItOffWithoutCounting)
{
    const std::vector<unsigned char> colours(12, 255);
    vbo().SetVertexPointer(0, 2, GL_FLOAT, 0, triangle.data());
    vbo().SetNormalPointer(kAbsent, 0, 0, nullptr);
    vbo().SetColorPointer(0, 4, GL_UNSIGNED_BYTE, 0, colours.data());
    vbo().SetTexCoordPointer(kAbsent, 0, 0, 0, nullptr);
    ASSERT_TRUE(ClientState(GL_COLOR_ARRAY));
    // Comes after a complete set, so it must switch the array off without counting as a colour
    // call. If it counted, the draw below would find 2 colour calls against 1 vertex call and
    // throw.
    vbo().SetIgnorePointer(GL_COLOR_ARRAY, 1);
    EXPECT_TRUE(vbo().IsIgnorePointer(GL_COLOR_ARRAY));
    EXPECT_FALSE(ClientState(GL_COLOR_ARRAY));
    EXPECT_EQ(Message([&] { vbo().DrawArrays(GL_TRIANGLES, 0, 3); }), "");
    // While ignored, a given colour array stays absent.
    vbo().SetVertexPointer(0, 2, GL_FLOAT, 0, triangle.data());
    vbo().SetNormalPointer(kAbsent, 0, 0, nullptr);
    vbo().SetColorPointer(0, 4, GL_UNSIGNED_BYTE, 0, colours.data());
    vbo().SetTexCoordPointer(kAbsent, 0, 0, 0, nullptr);
    EXPECT_FALSE(ClientState(GL_COLOR_ARRAY));
    vbo().DrawArrays(GL_TRIANGLES, 0, 3);
    vbo().OnEndDraw(&context);
    EXPECT_FALSE(vbo().IsIgnorePointer(GL_COLOR_ARRAY)) << "a frame boundary clears the flags";
    // Index and edge flag arrays are not among the four counted kinds, so both the setter and the
    // query refuse them.
    EXPECT_EQ(Message([&] { vbo().SetIgnorePointer(GL_INDEX_ARRAY, 1); }), "invalid array type");
    EXPECT_EQ(Message([&] { vbo().IsIgnorePointer(GL_EDGE_FLAG_ARRAY); }), "invalid array type");
}

TEST_F(VboFrame, ReleasedBufferIsInvalidAtOnceAndDeletedAtTheFrameBoundary)
{
    // Kept outside the block, so that the name can still be tried after both holders are gone.
    GLuint name = 0;
    {
        const VyvVboHolder holder = Filled({1, 2, 3, 4});
        name = *holder.first;
        EXPECT_TRUE(holder.HoldsBuffer());
        VyvVboHolder copy = holder;
        // Compares the pointers and not the names: a copy shares ownership of the one buffer,
        // which is released when the last of them goes.
        EXPECT_EQ(copy.first, holder.first);
    }
    const float data[1] = {0};
    // The manager refuses the name by its own record, because GL still knows the buffer, as
    // glIsBuffer shows below. The four bytes would otherwise be a valid update.
    EXPECT_EQ(Message([&] { vbo().SetBufferSubData(name, GL_ARRAY_BUFFER, 0, 4, data); }), "invalid vbo");
    EXPECT_EQ(Message([&] { vbo().SetVertexPointer(name, 2, GL_FLOAT, 0, nullptr); }), "invalid vbo");
    EXPECT_TRUE(glIsBuffer(name)) << "the GL buffer lives until the frame boundary";
    vbo().OnBeginDraw(&context); // the failed setter left the counts equal
    EXPECT_FALSE(glIsBuffer(name));
}

// A frame boundary leaves no buffer bound to GL_ARRAY_BUFFER, also one that
// was filled and never drawn from (a cache made for a draw that then had
// nothing to draw): the binding stayed, so the manager went on believing it
// bound after GL had deleted it and unbound it, and a new buffer given the
// same name (as drivers may give it) was filled without being bound, which
// GL refuses, or specified as an array as though bound, its offsets read as
// client addresses.
TEST_F(VboFrame, AFrameBoundaryUnbindsABufferFilledAndNotDrawnFrom)
{
    // Asks GL itself, not the manager, since the two could disagree about what is bound.
    auto bound = [] {
        GLint name = -1;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &name);
        return name;
    };
    // Filling binds the buffer, and no draw follows that could unbind it. Holding on to it also
    // keeps it from being deleted at the boundary.
    const VyvVboHolder kept = Filled(triangle);
    ASSERT_EQ(bound(), GLint(*kept.first));
    vbo().OnEndDraw(&context);
    EXPECT_EQ(bound(), 0);
    vbo().OnBeginDraw(&context);
    // Drawn from next frame as any buffer is.
    VyvVboHolder drawn = kept;
    // The copy shares the buffer name but has its own header, so the layout is set without
    // touching the constant holder. One entry of two floats makes records of 8 bytes, three of
    // them in the six floats.
    drawn.second.entries = {{GL_VERTEX_ARRAY, GL_FLOAT, 2}};
    drawn.second.count = 3;
    glColor4f(1, 0, 1, 1);
    // With an empty range the number of records comes from the header, here 3.
    VboUtils::Draw(&vbo(), GL_TRIANGLES, drawn, VboUtils::Range());
    EXPECT_EQ(ReadPixelRGBA(3, 3), (std::array<int, 4>{255, 0, 255, 255}));
    vbo().OnEndDraw(&context);
    EXPECT_EQ(bound(), 0);
}

// A holder may outlive its manager (a preview mesh kept after its view's
// context went): letting it go then touches nothing of the manager (the
// address sanitizer build sees any such touch).
TEST_F(VboFrame, AHolderThatOutlivesItsManagerIsReleasedSafely)
{
    auto manager = std::make_unique<VyvVboManager>();
    VyvVboHolder holder = manager->CreateVbo();
    ASSERT_TRUE(holder.first);
    // A second owner makes the release happen in two steps: the first assignment below drops one
    // reference, and the second drops the last one, long after the manager has gone.
    VyvVboHolder copy = holder;
    manager.reset();
    holder = VyvVboHolder{};
    copy = VyvVboHolder{};
    EXPECT_FALSE(copy.first);
}

TEST_F(VboFrame, BufferTargetsAndSizesAreChecked)
{
    const VyvVboHolder holder = vbo().CreateVbo();
    const GLuint name = *holder.first;
    const float data[2] = {1, 2};
    EXPECT_EQ(Message([&] { vbo().SetBufferData(0, GL_ARRAY_BUFFER, 8, data, GL_STATIC_DRAW); }), "invalid vbo bind");
    EXPECT_EQ(Message([&] { vbo().SetBufferData(kAbsent, GL_ARRAY_BUFFER, 8, data, GL_STATIC_DRAW); }),
              "invalid vbo bind");
    // The name is valid here, so the refusal is due to the target alone.
    EXPECT_EQ(Message([&] { vbo().SetBufferData(name, GL_TEXTURE_BUFFER, 8, data, GL_STATIC_DRAW); }),
              "invalid vbo bind");
    EXPECT_EQ(Message([&] { vbo().SetBufferSubData(name, GL_ARRAY_BUFFER, 0, 8, data); }), "invalid vbo")
        << "no data yet";
    // Neither size fits an unsigned 32-bit number: 2^32 would be cut down to 0, and -1 would turn
    // into a huge size. Both have to end in the GL error for lack of memory, carried by the
    // exception.
    for (long long size : {1LL << 32, -1LL}) {
        try {
            vbo().SetBufferData(name, GL_ARRAY_BUFFER, size, nullptr, GL_STATIC_DRAW);
            // Reached only if the call did not throw, which would otherwise pass unnoticed.
            ADD_FAILURE() << size;
        } catch (const VyvGLException& e) {
            EXPECT_EQ(e.GetGLError(), GL_OUT_OF_MEMORY);
        }
    }
    // A refused allocation must not mark the buffer as filled, so a partial update is still
    // rejected.
    EXPECT_EQ(Message([&] { vbo().SetBufferSubData(name, GL_ARRAY_BUFFER, 0, 8, data); }), "invalid vbo");
    vbo().SetBufferData(name, GL_ARRAY_BUFFER, 8, data, GL_DYNAMIC_DRAW);
    const float update[1] = {7};
    // Writes 4 bytes from byte 4 on, which is the second float only. The values read back are
    // therefore 1, untouched, and 7.
    vbo().SetBufferSubData(name, GL_ARRAY_BUFFER, 4, 4, update);
    float read[2] = {0, 0};
    // Reads whichever buffer is bound, so it relies on the update above having left this one
    // bound.
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, 8, read);
    EXPECT_EQ(read[0], 1.0f);
    EXPECT_EQ(read[1], 7.0f);
}

TEST_F(VboFrame, ValidBufferSetGrowsForAnyName)
{
    // Take names far beyond twice the initial capacity of 65536.
    std::vector<GLuint> filler(140000);
    // Only reserves names, no data is attached. With these taken, the next buffer has to get a
    // name that is not among them.
    glGenBuffers(static_cast<GLsizei>(filler.size()), filler.data());
    const VyvVboHolder holder = Filled({0, 0, 32, 0, 0, 32});
    // 131072 is twice 65536, so doubling the set once would not make room for this name. If the
    // driver hands out names in another order, the test stops here instead of passing without
    // having tried the growth.
    ASSERT_GT(*holder.first, 131072u);
    vbo().SetVertexPointer(*holder.first, 2, GL_FLOAT, 0, nullptr);
    OthersAbsent();
    glColor4f(0, 1, 0, 1);
    vbo().DrawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(ReadPixelRGBA(3, 3), (std::array<int, 4>{0, 255, 0, 255}));
    // Ends the frame before the reserved names are given back. The drawn buffer is not among them;
    // its holder releases it.
    vbo().OnEndDraw(&context);
    glDeleteBuffers(static_cast<GLsizei>(filler.size()), filler.data());
}

TEST_F(VboFrame, ElementsDrawFromClientIndicesOrAnIndexBuffer)
{
    // The corners go round from (0, 0), and the diagonal from corner 0 to corner 2 splits the
    // square. Indices 0, 1, 2 cover the half with pixel (60, 5), and 0, 2, 3 the half with (5,
    // 40).
    const std::vector<float> square = {0, 0, 64, 0, 64, 48, 0, 48};
    const std::vector<unsigned int> lower = {0, 1, 2};
    vbo().SetVertexPointer(0, 2, GL_FLOAT, 0, square.data());
    OthersAbsent();
    glColor4f(1, 0, 0, 1);
    vbo().DrawElements(0, GL_TRIANGLES, 3, GL_UNSIGNED_INT, lower.data());
    EXPECT_EQ(ReadPixelRGBA(60, 5), (std::array<int, 4>{255, 0, 0, 255}));
    // Still black, so the indices were followed; the other half of the square was not drawn.
    EXPECT_EQ(ReadPixelRGBA(5, 40), (std::array<int, 4>{0, 0, 0, 255}));

    const VyvVboHolder indices = VboUtils::CreateIndexVbo(&vbo(), {0, 2, 3});
    vbo().SetVertexPointer(0, 2, GL_FLOAT, 0, square.data());
    OthersAbsent();
    glColor4f(0, 0, 1, 1);
    // With an index buffer given by name, the last argument is an offset into it, so null means
    // its first index.
    vbo().DrawElements(*indices.first, GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr);
    EXPECT_EQ(ReadPixelRGBA(5, 40), (std::array<int, 4>{0, 0, 255, 255}));

    // -1 binds element buffer 0 and draws nothing.
    vbo().SetVertexPointer(0, 2, GL_FLOAT, 0, square.data());
    OthersAbsent();
    // The vertex arrays are complete, so nothing but the missing index name keeps this call from
    // drawing.
    vbo().DrawElements(kAbsent, GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr);
    GLint bound = -1;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
}

TEST(VboManager, GLVersionStringsFromTwoPointOneOn)
{
    // "10.0" would come before "2.1" if the strings were compared as text, so the numbers have to
    // be read. Text without a leading number and null both count as not available; glGetString
    // returns null on an error.
    const std::pair<const char*, bool> cases[] = {
        {"2.1 Mesa", true}, {"2.0.3", false}, {"4.5 (Compatibility Profile) Mesa 22.3.6", true},
        {"1.5", false},     {"10.0", true},   {"", false},
        {"x2.1", false},    {nullptr, false},
    };
    // The failure message replaces null with a word, because streaming a null character pointer is
    // undefined.
    for (const auto& [version, available] : cases)
        EXPECT_EQ(VyvVboManager::IsAvailableGLVersion(version), available) << (version ? version : "null");
}

TEST(VboManager, HeaderLayoutFollowsTheComponentSizes)
{
    const std::pair<GLenum, std::size_t> sizes[] = {
        {GL_BYTE, 1}, {GL_UNSIGNED_BYTE, 1}, {GL_BOOL, 1}, {GL_SHORT, 2}, {GL_UNSIGNED_SHORT, 2},
        {GL_INT, 4},  {GL_UNSIGNED_INT, 4},  {GL_FLOAT, 4}, {GL_DOUBLE, 8}};
    for (const auto& [type, size] : sizes)
        EXPECT_EQ(VyvVboHeader::GetTypeSize(type), size) << std::hex << type;
    EXPECT_EQ(Message([] { VyvVboHeader::GetTypeSize(GL_HALF_FLOAT); }), "unknown type");

    VyvVboHeader header;
    // Three floats take 12 bytes, four unsigned bytes 4 and three doubles 24, which makes a stride
    // of 40. Each offset is the sum of the entries before it: 0, then 12, then 12 + 4 = 16.
    header.entries = {{GL_VERTEX_ARRAY, GL_FLOAT, 3}, {GL_COLOR_ARRAY, GL_UNSIGNED_BYTE, 4},
                      {GL_NORMAL_ARRAY, GL_DOUBLE, 3}};
    EXPECT_EQ(header.GetStride(), 12u + 4u + 24u);
    EXPECT_EQ(header.GetOffset(0), 0u);
    EXPECT_EQ(header.GetOffset(1), 12u);
    EXPECT_EQ(header.GetOffset(2), 16u);
}

// --- VboUtils ------------------------------------------------------------------------

namespace {
#pragma pack(push, 1)
// Must match the header used below byte for byte: two floats and four bytes make 12. The packing
// rules out padding, which would shift every record after the first.
struct ColouredVertex {
    float x, y;
    unsigned char r, g, b, a;
};
#pragma pack(pop)
}

TEST_F(VboFrame, UtilsDrawInterleavedDataFromClientMemoryAndBuffers)
{
    const std::vector<ColouredVertex> vertices = {
        {0, 0, 0, 255, 0, 255}, {64, 0, 0, 255, 0, 255}, {64, 48, 0, 255, 0, 255}, {0, 48, 0, 255, 0, 255}};
    VyvVboHeader header;
    header.entries = {{GL_VERTEX_ARRAY, GL_FLOAT, 2}, {GL_COLOR_ARRAY, GL_UNSIGNED_BYTE, 4}};
    header.count = vertices.size();
    // Stops the test if structure and header disagree, since GL would otherwise step through the
    // records at the wrong distance and possibly past their end.
    ASSERT_EQ(header.GetStride(), sizeof(ColouredVertex));
    const VboUtils::Data data(&header, vertices.data());

    // Client memory, client indices; the header has no normal entry, so the
    // normal array is absent even with lighting on.
    context.EnableLighting();
    VboUtils::Draw(&vbo(), GL_TRIANGLES, data, std::vector<unsigned int>{0, 1, 2});
    EXPECT_FALSE(ClientState(GL_NORMAL_ARRAY));
    EXPECT_TRUE(ClientState(GL_COLOR_ARRAY));
    context.DisableLighting();
    // Wipes the draw made under lighting, so that the green pixel below can only come from the
    // unlit one.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    VboUtils::Draw(&vbo(), GL_TRIANGLES, data, std::vector<unsigned int>{0, 1, 2});
    EXPECT_EQ(ReadPixelRGBA(60, 5), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(ReadPixelRGBA(5, 40), (std::array<int, 4>{0, 0, 0, 255}));

    // A buffer holding the same records, drawn by range.
    VyvVboHolder buffer = vbo().CreateVbo();
    // Draw takes the layout from the holder's own header, which a new buffer does not have until
    // it is assigned here.
    buffer.second = header;
    vbo().SetBufferData(*buffer.first, GL_ARRAY_BUFFER, static_cast<long long>(vertices.size() * sizeof(ColouredVertex)),
                        vertices.data(), GL_STATIC_DRAW);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The fan joins all four corners, so it also fills the half with (5, 40) that the indices 0,
    // 1, 2 left black.
    VboUtils::Draw(&vbo(), GL_TRIANGLE_FAN, buffer, VboUtils::Range(std::make_pair(0, 4)));
    EXPECT_EQ(ReadPixelRGBA(5, 40), (std::array<int, 4>{0, 255, 0, 255}));

    // Buffer vertices with an index buffer; then client vertices with it.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const VyvVboHolder indices = VboUtils::CreateIndexVbo(&vbo(), {0, 2, 3});
    VboUtils::Draw(&vbo(), GL_TRIANGLES, buffer, indices);
    EXPECT_EQ(ReadPixelRGBA(5, 40), (std::array<int, 4>{0, 255, 0, 255}));
    // The half that the range draw had filled is black after the clear, so the indices of the
    // buffer were followed and not the order of the records.
    EXPECT_EQ(ReadPixelRGBA(60, 5), (std::array<int, 4>{0, 0, 0, 255}));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    VboUtils::Draw(&vbo(), GL_TRIANGLES, data, indices);
    EXPECT_EQ(ReadPixelRGBA(5, 40), (std::array<int, 4>{0, 255, 0, 255}));
    // This draw and the next complete the combinations of vertex source and index source. Their
    // pixels are not looked at; the error check at the end of the test covers them.
    VboUtils::Draw(&vbo(), GL_POINTS, data, VboUtils::Range());
    VboUtils::Draw(&vbo(), GL_TRIANGLES, buffer, std::vector<unsigned int>{0, 1, 2});

    // This holder has a real buffer name but no index entry in its header, so the refusal comes
    // from the header, before any index is read.
    VyvVboHolder noIndices = vbo().CreateVbo();
    EXPECT_EQ(Message([&] { VboUtils::Draw(&vbo(), GL_TRIANGLES, data, noIndices); }), "index array not found in vbo");
    EXPECT_EQ(Message([&] { VboUtils::SetArrayPointer(&vbo(), header, 0, nullptr, GL_INDEX_ARRAY); }),
              "invalid array type");
    EXPECT_TRUE(context.CheckError());
}

TEST_F(VboFrame, UtilsRefuseHoldersWithoutABuffer)
{
    // Name 0 would make GL read the offsets as client addresses near null.
    VyvVboHeader header;
    header.entries = {{GL_VERTEX_ARRAY, GL_FLOAT, 2}};
    header.count = 3;
    // The three holders each lack the buffer in their own way: no name at all, a name that is 0,
    // and a header that promises indices without a name behind it.
    VyvVboHolder noName;
    noName.second = header;
    VyvVboHolder zeroName{std::make_shared<GLuint>(0), header};
    VyvVboHolder indexHeaderOnly;
    indexHeaderOnly.second.entries = {{GL_INDEX_ARRAY, GL_UNSIGNED_INT, 1}};
    indexHeaderOnly.second.count = 3;
    const VboUtils::Data data(&header, triangle.data());
    // A valid index buffer, so that in the first case only the vertices can be the reason for the
    // refusal.
    const VyvVboHolder indices = VboUtils::CreateIndexVbo(&vbo(), {0, 1, 2});
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"vertices from a holder without a name", [&] { VboUtils::Draw(&vbo(), GL_TRIANGLES, noName, indices); }},
        {"vertices from name 0", [&] { VboUtils::Draw(&vbo(), GL_TRIANGLES, zeroName, VboUtils::Range()); }},
        {"indices from a holder without a buffer",
         [&] { VboUtils::Draw(&vbo(), GL_TRIANGLES, data, indexHeaderOnly); }},
    };
    for (const auto& [what, draw] : cases) {
        EXPECT_EQ(Message(draw), "invalid vbo") << what;
        // Nothing was left half specified: the next complete draw works.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glColor4f(1, 1, 0, 1);
        // Specifies each kind once. Had the refused draw already set some of its arrays, the
        // counts would differ here and this draw would throw.
        VboUtils::Draw(&vbo(), GL_TRIANGLES, data, indices);
        EXPECT_EQ(ReadPixelRGBA(3, 3), (std::array<int, 4>{255, 255, 0, 255})) << what;
    }
    EXPECT_TRUE(context.CheckError());
}

// A count past the int range of a GL draw is refused with its reason: cast
// to the draw's int it wrapped, to a negative count that GL refuses without
// a word (nothing drawn, no error reported) or, for an index buffer's count
// past 2^32, to a small one that drew a part of the elements as though whole.
// The counts are the headers' only: nothing is read from the records.
TEST_F(VboFrame, UtilsRefuseCountsPastTheIntRangeOfADraw)
{
    VyvVboHeader many;
    many.entries = {{GL_VERTEX_ARRAY, GL_FLOAT, 2}};
    // Cast to a 32-bit int, 2147483653 becomes -2147483643.
    many.count = (std::size_t(1) << 31) + 5;
    VyvVboHeader three = many;
    three.count = 3;
    VyvVboHolder manyIndices = VboUtils::CreateIndexVbo(&vbo(), {0, 1, 2});
    // Only the header is changed; the buffer still holds three indices. Cut to 32 bits, 2^32 + 1
    // becomes 1, so a single point would be drawn without complaint.
    manyIndices.second.count = (std::size_t(1) << 32) + 1;
    const VyvVboHolder indices = VboUtils::CreateIndexVbo(&vbo(), {0, 1, 2});
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"2^31 + 5 records", [&] { VboUtils::Draw(&vbo(), GL_POINTS, VboUtils::Data(&many, triangle.data()),
                                                  VboUtils::Range()); }},
        {"2^32 + 1 indices in a buffer",
         [&] { VboUtils::Draw(&vbo(), GL_POINTS, VboUtils::Data(&three, triangle.data()), manyIndices); }},
    };
    for (const auto& [what, draw] : cases) {
        // Takes away an error left from before, so that the check after the draw speaks of this
        // draw alone.
        glGetError();
        EXPECT_EQ(Message(draw), "too many elements for one draw") << what;
        // No GL error means the count was refused before it was passed on to GL.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << what;
        // The manager is usable: the next complete draw works.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glColor4f(0, 1, 1, 1);
        VboUtils::Draw(&vbo(), GL_TRIANGLES, VboUtils::Data(&three, triangle.data()), indices);
        EXPECT_EQ(ReadPixelRGBA(3, 3), (std::array<int, 4>{0, 255, 255, 255})) << what;
    }
    // Buffers of no record and of one draw nothing and one point.
    const VyvVboHolder none = VboUtils::CreateIndexVbo(&vbo(), {});
    // Index 1 picks the point (32, 0). Three pixels wide, it reaches pixel (31, 0), which is the
    // one read below.
    const VyvVboHolder one = VboUtils::CreateIndexVbo(&vbo(), {1});
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPointSize(3);
    // An index buffer without records is valid and draws nothing; it is not refused like a holder
    // without a buffer.
    VboUtils::Draw(&vbo(), GL_POINTS, VboUtils::Data(&three, triangle.data()), none);
    EXPECT_EQ(ReadPixelRGBA(31, 0), (std::array<int, 4>{0, 0, 0, 255}));
    VboUtils::Draw(&vbo(), GL_POINTS, VboUtils::Data(&three, triangle.data()), one);
    // The colour is the one set in the last round of the loop above, so the order of the two parts
    // matters.
    EXPECT_EQ(ReadPixelRGBA(31, 0), (std::array<int, 4>{0, 255, 255, 255}));
    // The point size is context state as well and goes back to its default of 1.
    glPointSize(1);
    EXPECT_TRUE(context.CheckError());
}
