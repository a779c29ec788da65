# SPDX-License-Identifier: Apache-2.0
"""The Python binding against the library: documents as the C interface
writes them, appends, the page order, and failures as exceptions that leave
files as they were.

Environment: PELLUCID_LIBRARY (the library file), PELLUCID_FIXTURES (the
tests' images), PELLUCID_TOOL (the pellucid tool), PELLUCID_HEADER
(pellucid.h) and PELLUCID_VERSION (the project version)."""
import datetime
import os
import re
import subprocess
import sys
import tracemalloc

import pytest

import pellucid

FIXTURES = os.environ["PELLUCID_FIXTURES"]
RGB = os.path.join(FIXTURES, "rgb.jpg")  # 240 x 320 at 100 dpi
GRAY = os.path.join(FIXTURES, "gray.jpg")  # 240 x 320 at 150 dpi
RGB_INFO = pellucid.ImageInfo(pellucid.IMAGE_JPEG, 240, 320, 100, 100)
GRAY_INFO = pellucid.ImageInfo(pellucid.IMAGE_JPEG, 240, 320, 150, 150)
WHEN = datetime.datetime(2024, 3, 1, 10, 20, 30, tzinfo=datetime.timezone(datetime.timedelta(hours=1)))


def write(path, pages, mode=pellucid.MODE_PLAIN, password=None, overwrite=True):
    with pellucid.Document(path, overwrite=overwrite) as document:
        document.setup(mode, password=password, date=WHEN if mode == pellucid.MODE_PLAIN else None)
        for image, info in pages:
            document.add_page(image, info)


def tool(*arguments):
    return subprocess.run([os.environ["PELLUCID_TOOL"], *arguments], check=True, capture_output=True, text=True)


def test_version_is_the_projects():
    assert pellucid.version() == os.environ["PELLUCID_VERSION"]
    assert pellucid.__version__ == pellucid.version()


def test_code_names_are_the_headers():
    header = open(os.environ["PELLUCID_HEADER"], encoding="utf-8").read()
    defined = {int(number): name for name, number in
               re.findall(r"#define (PELLUCID_(?:E_\w+|FAILED|OK|APPEND_FIRMWARE))\s+(\d+)", header)}
    assert pellucid.CODE_NAMES == defined


def test_a_document_is_byte_for_byte_the_tools(tmp_path):
    # Mode 0 with a date gives the same bytes for the same pages and path.
    path = tmp_path / "same.pdf"
    tool("create", "--date", "2024-03-01T10:20:30+01:00", str(path), RGB, GRAY)
    from_tool = path.read_bytes()
    path.unlink()
    write(path, [(RGB, RGB_INFO), (GRAY, GRAY_INFO)])
    assert path.read_bytes() == from_tool


def test_pages_given_as_bytes_are_the_files_pages(tmp_path):
    from_files, from_bytes = tmp_path / "files.pdf", tmp_path / "bytes.pdf"
    write(from_files, [(RGB, RGB_INFO), (GRAY, GRAY_INFO)])
    with pellucid.Document(from_bytes) as document:
        document.setup(pellucid.MODE_PLAIN, date=WHEN)
        for image, info in [(RGB, RGB_INFO), (GRAY, GRAY_INFO)]:
            document.add_page_bytes(open(image, "rb").read(), info)
    assert from_bytes.read_bytes() == from_files.read_bytes()
    with pytest.raises(pellucid.PellucidError, match="PellucidMemoryWrite"):
        with pellucid.Document(tmp_path / "refused.pdf") as document:
            document.setup(pellucid.MODE_PLAIN, date=WHEN)
            document.add_page_bytes(b"not a JPEG", RGB_INFO)


@pytest.mark.parametrize("mode", [pellucid.MODE_ENCRYPTED, pellucid.MODE_HIGH_COMPRESSION, pellucid.MODE_SECURE])
def test_other_modes_write_documents(tmp_path, mode):
    path = tmp_path / "mode.pdf"
    write(path, [(RGB, RGB_INFO)], mode=mode, password="secret")
    info = subprocess.run(["pdfinfo", "-upw", "secret", str(path)], capture_output=True, text=True)
    assert re.search(r"^Pages:\s+1$", info.stdout, re.M), info.stdout + info.stderr


def test_an_existing_file_is_refused_without_overwrite_and_kept(tmp_path):
    path = tmp_path / "kept.pdf"
    path.write_bytes(b"precious")
    with pytest.raises(pellucid.PellucidError) as raised:
        pellucid.Document(path)
    assert (raised.value.code, raised.value.name) == (0, "PELLUCID_FAILED")
    assert path.read_bytes() == b"precious"


def test_a_failure_inside_the_block_closes_the_document(tmp_path):
    with pytest.raises(pellucid.PellucidError) as raised:
        with pellucid.Document(tmp_path / "broken.pdf") as document:
            document.setup()
            document.add_page(tmp_path / "missing.jpg", RGB_INFO)
    assert raised.value.function == "PellucidFileWrite"
    # The library is free again for the next document.
    write(tmp_path / "next.pdf", [(RGB, RGB_INFO)])


def test_a_document_without_pages_fails_at_the_close(tmp_path):
    with pytest.raises(pellucid.PellucidError) as raised:
        with pellucid.Document(tmp_path / "empty.pdf") as document:
            document.setup()
    assert raised.value.function == "PellucidClose"


def test_append_and_page_order(tmp_path):
    path = tmp_path / "grow.pdf"
    write(path, [(RGB, RGB_INFO), (GRAY, GRAY_INFO)])
    assert pellucid.append(path, [(GRAY, GRAY_INFO)], at=0) == 3
    # The appended page is third in object order and first in the document.
    assert pellucid.page_order(path) == [1, 2, 0]
    assert pellucid.page_order(path, count=3) == [1, 2, 0]
    with pytest.raises(pellucid.PellucidError) as raised:
        pellucid.page_order(path, count=2)
    assert raised.value.name == "PELLUCID_E_COUNT_MISMATCH"
    info = subprocess.run(["pdfinfo", str(path)], capture_output=True, text=True)
    assert re.search(r"^Pages:\s+3$", info.stdout, re.M), info.stdout + info.stderr


def looping_tree():
    """A PDF whose page tree names itself as its own kid."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [2 0 R] /Count 1 >>"]
    out, offsets = b"%PDF-1.4\n", []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += b"xref\n0 3\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % o for o in offsets)
    return out + b"trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref


@pytest.mark.parametrize("content, code, name, words", [
    (b"not a pdf at all", 8, "PELLUCID_E_NOT_PDF", "%PDF-"),
    (b"%PDF", 7, "PELLUCID_E_TOO_SHORT", "8 bytes"),
    (looping_tree(), 55, "PELLUCID_E_PAGE_TREE_LOOP", "loops at object 2"),
])
def test_append_refusals_carry_code_name_and_the_librarys_words(tmp_path, content, code, name, words):
    path = tmp_path / "bad.pdf"
    path.write_bytes(content)
    with pytest.raises(pellucid.PellucidError) as raised:
        pellucid.append(path, [(RGB, RGB_INFO)])
    assert (raised.value.code, raised.value.name, raised.value.function) == (code, name, "PellucidAppendWriteOpen")
    assert words in raised.value.message and words in str(raised.value), str(raised.value)
    assert path.read_bytes() == content


def test_an_encrypted_file_is_refused(tmp_path):
    path = tmp_path / "locked.pdf"
    write(path, [(RGB, RGB_INFO)], mode=pellucid.MODE_ENCRYPTED, password="secret")
    before = path.read_bytes()
    with pytest.raises(pellucid.PellucidError) as raised:
        pellucid.append(path, [(RGB, RGB_INFO)])
    assert raised.value.name == "PELLUCID_E_ENCRYPTED"
    assert path.read_bytes() == before


def test_a_failed_append_leaves_the_file_as_it_was(tmp_path):
    # The first page goes in, the second cannot be read: the file is cut back.
    path = tmp_path / "intact.pdf"
    write(path, [(RGB, RGB_INFO)])
    before = path.read_bytes()
    with pytest.raises(pellucid.PellucidError) as raised:
        pellucid.append(path, [(GRAY, GRAY_INFO), (tmp_path / "missing.jpg", GRAY_INFO)])
    assert (raised.value.function, raised.value.name) == ("PellucidFileAppendWrite", "PELLUCID_E_OPEN_FILE")
    assert path.read_bytes() == before
    # An insertion position out of range is refused at the close.
    with pytest.raises(pellucid.PellucidError) as raised:
        pellucid.append(path, [(GRAY, GRAY_INFO)], at=5)
    assert raised.value.name == "PELLUCID_E_WRITE_PAGES"
    assert path.read_bytes() == before


def test_wide_paths_reach_the_page_order(tmp_path):
    path = tmp_path / "Grüße 文書.pdf"
    write(path, [(RGB, RGB_INFO)])
    assert pellucid.page_order(path) == [0]


def test_image_files_of_every_kind(tmp_path):
    fax = os.path.join(FIXTURES, "images", "im-g4-3pages.tif")
    facts = pellucid.probe(fax)
    assert (facts.kind, facts.page_count, facts.writable) == (pellucid.FILE_TIFF, 3, 1)
    assert facts.description.decode() == "Group 4 fax TIFF"
    refused = pellucid.probe(os.path.join(FIXTURES, "images", "rgb12.tif"))
    assert refused.writable == 0 and "12-bit samples" in refused.action.decode()
    out = tmp_path / "images.pdf"
    a4 = pellucid.PageOptions(59528, 84189, pellucid.FIT_INTO, 1000, 0, 0, 0)
    with pellucid.Document(out, overwrite=True) as document:
        document.setup_images(date=WHEN, title="Faxes", author="Zoë")
        for page in range(facts.page_count):
            document.add_image(fax, page)
        document.add_image(os.path.join(FIXTURES, "images", "rgba.png"), options=a4)
        with pytest.raises(pellucid.PellucidError) as raised:
            document.add_image(os.path.join(FIXTURES, "images", "rgb12.tif"))
        assert raised.value.name == "PELLUCID_E_IMAGE_REFUSED"
    text = out.read_bytes()
    assert b"/Creator (pellucid " in text and b"/Title (Faxes)" in text
    assert text.count(b"/Type /Page\r\n") == 4


# Arguments the library cannot take as they are: each is refused, naming the
# argument, before the library is called.
class Refusal:
    def __init__(self, name, call, error, words):
        self.name, self.call, self.error, self.words = name, call, error, words

    def __repr__(self):
        return self.name


class Scene:
    """What a case acts on: an existing PDF of one page, and a new document
    opened (and set up, for the page writes) when the case asks for it."""

    def __init__(self, tmp_path):
        self.pdf = tmp_path / "one.pdf"
        write(self.pdf, [(RGB, RGB_INFO)])
        self.path = tmp_path / "case.pdf"
        self.document = None

    def new(self, set_up=False):
        self.document = pellucid.Document(self.path, overwrite=True)
        if set_up:
            self.document.setup(date=WHEN)
        return self.document

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        if self.document is not None:
            self.document.__exit__(kind, value, traceback)
        return False


def _set_width(value):
    info = pellucid.ImageInfo(pellucid.IMAGE_JPEG, 240, 320, 100, 100)
    info.width = value


REFUSALS = [
    Refusal("password with NUL", lambda s: s.new().setup(pellucid.MODE_ENCRYPTED, password=b"ab\0cdefgh"),
            ValueError, "password holds a NUL byte"),
    Refusal("str password with NUL", lambda s: s.new().setup(pellucid.MODE_SECURE, password="ab\0cd"),
            ValueError, "password holds a NUL byte"),
    Refusal("password of another type", lambda s: s.new().setup(pellucid.MODE_ENCRYPTED, password=1234),
            TypeError, "password must be str or bytes"),
    Refusal("mode beyond 32 bits", lambda s: s.new().setup(2**32), ValueError, "mode must be from"),
    Refusal("mode the library takes as 0", lambda s: s.new().setup(5), ValueError, "mode must be from"),
    Refusal("creator beyond 32 bits", lambda s: s.new().setup(creator=2**32 + 2), ValueError, "creator must be"),
    Refusal("date of another type", lambda s: s.new().setup(date="2024-03-01"), TypeError, "date must be"),
    Refusal("date field beyond 32 bits", lambda s: s.new().setup(date=pellucid.DocumentDate(2**32 + 2024, 3, 1)),
            ValueError, "DocumentDate.year must be from"),
    Refusal("title with NUL", lambda s: s.new().setup_images(title="Faxes\0more"), ValueError,
            "title holds a NUL byte"),
    Refusal("author not UTF-8", lambda s: s.new().setup_images(author=b"Zo\xeb"), ValueError, "author is not UTF-8"),
    Refusal("image path with NUL", lambda s: s.new(set_up=True).add_page(RGB + "\0.jpg", RGB_INFO), ValueError,
            "image holds a NUL byte"),
    Refusal("image path of another type", lambda s: s.new(set_up=True).add_page(None, RGB_INFO), TypeError,
            "image must be a path"),
    Refusal("info of another type", lambda s: s.new(set_up=True).add_page(RGB, (1, 240, 320, 100, 100)), TypeError,
            "info must be an ImageInfo"),
    Refusal("width beyond 32 bits", lambda s: pellucid.ImageInfo(pellucid.IMAGE_JPEG, 2**32 + 240, 320, 100, 100),
            ValueError, "ImageInfo.width must be from"),
    Refusal("width set beyond 32 bits", lambda s: _set_width(2**31), ValueError, "ImageInfo.width must be from"),
    Refusal("page options beyond 32 bits", lambda s: pellucid.PageOptions(rotate=2**32 + 90), ValueError,
            "PageOptions.rotate must be from"),
    Refusal("image page beyond 32 bits", lambda s: s.new(set_up=True).add_image(RGB, page=2**32), ValueError,
            "page must be from 0"),
    Refusal("image page below 0", lambda s: s.new(set_up=True).add_image(RGB, page=-1), ValueError,
            "page must be from 0"),
    Refusal("options of another type", lambda s: s.new(set_up=True).add_image(RGB, options=RGB_INFO), TypeError,
            "options must be None or a PageOptions"),
    Refusal("page bytes of another type", lambda s: s.new(set_up=True).add_page_bytes(5, RGB_INFO), TypeError,
            "data must be bytes"),
    Refusal("profile of 4 components", lambda s: s.new(set_up=True).set_color_profile(b"icc", components=4), ValueError,
            "components must be 1"),
    Refusal("probe page beyond 32 bits", lambda s: pellucid.probe(RGB, page=2**32), ValueError,
            "page must be from 0"),
    Refusal("probe path with NUL", lambda s: pellucid.probe(b"rgb\0.jpg"), ValueError, "path holds a NUL byte"),
    Refusal("append position beyond 32 bits", lambda s: pellucid.append(s.pdf, [(RGB, RGB_INFO)], at=2**32),
            ValueError, "at must be from -1"),
    Refusal("append position -2", lambda s: pellucid.append(s.pdf, [(RGB, RGB_INFO)], at=-2), ValueError,
            "at must be from -1"),
    Refusal("append position of another type", lambda s: pellucid.append(s.pdf, [(RGB, RGB_INFO)], at="0"),
            TypeError, "at must be an integer"),
    Refusal("append path with NUL", lambda s: pellucid.append(str(s.pdf) + "\0.pdf", [(RGB, RGB_INFO)]),
            ValueError, "path holds a NUL byte"),
    Refusal("append image path with NUL",
            lambda s: pellucid.append(s.pdf, [(GRAY, GRAY_INFO), (RGB + "\0", RGB_INFO)]), ValueError,
            "pages[1] image holds a NUL byte"),
    Refusal("append image path of another type",
            lambda s: pellucid.append(s.pdf, [(GRAY, GRAY_INFO), (None, RGB_INFO)]), TypeError,
            "pages[1] image must be a path"),
    Refusal("append info of another type", lambda s: pellucid.append(s.pdf, [(RGB, None)]), TypeError,
            "pages[0] info must be an ImageInfo"),
    Refusal("append page that is no pair", lambda s: pellucid.append(s.pdf, [RGB]), TypeError,
            "pages[0] must be an (image path, ImageInfo) pair"),
    Refusal("page order count beyond 32 bits", lambda s: pellucid.page_order(s.pdf, count=2**31), ValueError,
            "count must be from 0"),
    Refusal("page order path with NUL", lambda s: pellucid.page_order(str(s.pdf) + "\0"), ValueError,
            "path holds a NUL byte"),
    Refusal("page order path of another type", lambda s: pellucid.page_order(3), TypeError,
            "path must be a path"),
]


@pytest.mark.parametrize("case", REFUSALS, ids=repr)
def test_arguments_the_library_cannot_take_are_refused_before_it_is_called(tmp_path, case):
    with Scene(tmp_path) as scene:
        before = scene.pdf.read_bytes()
        with pytest.raises(case.error) as raised:
            case.call(scene)
        assert case.words in str(raised.value)
        if scene.document is not None:
            # Nothing reached the library: the document takes a set-up and
            # a page as a new one does, and closes complete.
            scene.document.setup(date=WHEN)
            scene.document.add_page(RGB, RGB_INFO)
    assert scene.pdf.read_bytes() == before
    # No append holds the PDF.
    assert pellucid.append(scene.pdf, [(GRAY, GRAY_INFO)]) == 2


@pytest.mark.parametrize("layout", ["own", "general"])
def test_an_exception_inside_append_abandons_it(tmp_path, monkeypatch, layout):
    path = tmp_path / "kept.pdf"
    if layout == "own":
        write(path, [(RGB, RGB_INFO)])
    else:
        path.write_bytes(open(os.path.join(FIXTURES, "append-qpdf.pdf"), "rb").read())
    before = path.read_bytes()
    name = "PellucidFileAppendWrite" if layout == "own" else "PellucidFileAppendWriteForKestrelFirmRoute"
    real = getattr(pellucid.lib, name)
    written = []

    def interrupted(image, info):
        # The first page goes in; Ctrl-C comes during the second.
        if written:
            raise KeyboardInterrupt
        written.append(image)
        return real(image, info)

    interrupted.__name__ = name
    monkeypatch.setattr(pellucid.lib, name, interrupted)
    with pytest.raises(KeyboardInterrupt):
        pellucid.append(path, [(GRAY, GRAY_INFO), (RGB, RGB_INFO)])
    monkeypatch.undo()
    assert written and path.read_bytes() == before
    # The library is free (not busy) and the file no longer locked.
    pages = pellucid.page_order(path)
    assert pellucid.append(path, [(GRAY, GRAY_INFO)]) == len(pages) + 1


def test_page_order_allocates_for_the_files_pages_not_for_count(tmp_path):
    path = tmp_path / "two.pdf"
    write(path, [(RGB, RGB_INFO), (GRAY, GRAY_INFO)])
    tracemalloc.start()
    try:
        with pytest.raises(pellucid.PellucidError) as raised:
            pellucid.page_order(path, count=2**31 - 1)
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert raised.value.name == "PELLUCID_E_COUNT_MISMATCH"
    assert "has 2 pages, not the 2147483647" in str(raised.value)
    assert peak < 1 << 20


def test_a_read_only_file_has_a_page_order(tmp_path):
    path = tmp_path / "read-only.pdf"
    write(path, [(RGB, RGB_INFO), (GRAY, GRAY_INFO)])
    path.chmod(0o444)
    assert pellucid.page_order(path) == [0, 1]


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="names as bytes, /proc/self/fd")
def test_a_name_that_is_not_utf8(tmp_path):
    # What os.fsencode gives for a name written in Latin-1 on Linux.
    path = os.fsencode(tmp_path) + b"/Gr\xfc\xdfe scan.pdf"
    try:
        os.close(os.open(path, os.O_CREAT | os.O_WRONLY, 0o644))
    except OSError as error:
        pytest.skip(f"the file system takes UTF-8 names only: {error}")
    write(path, [(RGB, RGB_INFO)])
    assert pellucid.append(path, [(GRAY, GRAY_INFO)], at=0) == 2
    descriptors = len(os.listdir("/proc/self/fd"))
    assert pellucid.page_order(path) == [1, 0]
    assert pellucid.page_order(os.fsdecode(path), count=2) == [1, 0]
    assert len(os.listdir("/proc/self/fd")) == descriptors
    with pytest.raises(pellucid.PellucidError) as raised:
        pellucid.page_order(os.fsencode(tmp_path) + b"/missing \xff.pdf")
    assert raised.value.name == "PELLUCID_E_OPEN_FILE" and "No such file" in str(raised.value)
    # The tool reads the same file by the same name.
    order = subprocess.run([os.environ["PELLUCID_TOOL"], "order", path], check=True, capture_output=True)
    assert order.stdout == b"1\t2\n2\t1\n"
