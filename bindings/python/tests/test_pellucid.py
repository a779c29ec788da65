# SPDX-License-Identifier: Apache-2.0
"""The Python binding against the library: documents as the C interface
writes them, appends, the page order, and failures as exceptions that leave
files as they were.

Environment: PELLUCID_LIBRARY (the library file), PELLUCID_FIXTURES (the
tests' images), PELLUCID_TOOL (the pellucid tool), PELLUCID_HEADER
(pellucid.h) and PELLUCID_VERSION (the project version)."""
import datetime
import gc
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


def test_every_code_has_the_librarys_name_and_a_text_of_its_own():
    header = open(os.environ["PELLUCID_HEADER"], encoding="utf-8").read()
    defined = {int(number): name for name, number in
               re.findall(r"#define (PELLUCID_(?:E_\w+|FAILED|OK|APPEND_FIRMWARE))\s+(\d+)", header)}
    unknown = pellucid.result_text(29)
    assert unknown == "an unknown result code"
    texts = {code: pellucid.result_text(code) for code in defined}
    assert all(text and text != unknown for text in texts.values()), texts
    assert len(set(texts.values())) == len(texts)
    assert [pellucid.result_name(code) for code in defined] == list(defined.values())
    for code in (-1, 29, 37, 66, 255, 2**31 - 1):
        assert pellucid.result_name(code) is None and pellucid.result_text(code) == unknown
    assert pellucid.result_name(pellucid.APPEND_FAST) == "PELLUCID_OK"
    # The header gives each code's text beside it, as the library has it.
    commented = dict(re.findall(r"#define (PELLUCID_\w+) +\d+ +/\* (.*) \*/", header))
    assert {name: commented.get(name) for name in defined.values()} == \
        {name: pellucid.result_text(code) for code, name in defined.items()}


def test_a_document_is_byte_for_byte_the_tools(tmp_path):
    # Mode 0 with a date gives the same bytes for the same pages, texts and
    # path, made at once or in two steps.
    path = tmp_path / "same.pdf"
    tool("create", "--date", "2024-03-01T10:20:30+01:00", "--title", "Scans", str(path), RGB, GRAY)
    from_tool = path.read_bytes()
    path.unlink()
    with pellucid.Document.create(path, date=WHEN, title="Scans") as document:
        document.add_image(RGB)
        document.add_image(GRAY)
    assert path.read_bytes() == from_tool
    path.unlink()
    with pellucid.Document(path) as document:
        document.setup_images(date=WHEN, title="Scans")
        document.add_image(RGB)
        document.add_image(GRAY)
    assert path.read_bytes() == from_tool


def test_pages_given_as_bytes_are_the_files_pages(tmp_path):
    from_files, from_bytes = tmp_path / "files.pdf", tmp_path / "bytes.pdf"
    write(from_files, [(RGB, RGB_INFO), (GRAY, GRAY_INFO)])
    with pellucid.Document(from_bytes) as document:
        document.setup(pellucid.MODE_PLAIN, date=WHEN)
        for image, info in [(RGB, RGB_INFO), (GRAY, GRAY_INFO)]:
            document.add_page_bytes(open(image, "rb").read(), info)
    assert from_bytes.read_bytes() == from_files.read_bytes()
    with pytest.raises(pellucid.PellucidError, match="PellucidDocumentAddMemory"):
        with pellucid.Document(tmp_path / "refused.pdf") as document:
            document.setup(pellucid.MODE_PLAIN, date=WHEN)
            document.add_page_bytes(b"not a JPEG", RGB_INFO)


@pytest.mark.parametrize("mode", [pellucid.MODE_ENCRYPTED, pellucid.MODE_HIGH_COMPRESSION, pellucid.MODE_SECURE])
def test_other_modes_write_documents(tmp_path, mode):
    path = tmp_path / "mode.pdf"
    write(path, [(RGB, RGB_INFO)], mode=mode, password="secret")
    info = subprocess.run(["pdfinfo", "-upw", "secret", str(path)], capture_output=True, text=True)
    assert re.search(r"^Pages:\s+1$", info.stdout, re.M), info.stdout + info.stderr


@pytest.mark.parametrize("make", [
    lambda path: pellucid.Document(path).setup(date=WHEN),
    lambda path: pellucid.Document.create(path, date=WHEN),
    lambda path: pellucid.Document.create(path, date=WHEN, in_place=True),
], ids=["two steps", "create", "in place"])
def test_an_existing_file_is_refused_without_overwrite_and_kept(tmp_path, make):
    path = tmp_path / "kept.pdf"
    path.write_bytes(b"precious")
    with pytest.raises(pellucid.PellucidError) as raised:
        make(path)
    assert (raised.value.code, raised.value.name) == (63, "PELLUCID_E_EXISTS")
    assert str(path) in raised.value.message, raised.value.message
    assert path.read_bytes() == b"precious"
    assert os.listdir(tmp_path) == ["kept.pdf"]


@pytest.mark.parametrize("flags", [{"overwrite": True}, {"replace": True}, {"replace": True, "in_place": True}],
                         ids=repr)
def test_overwrite_replaces_an_existing_pdf(tmp_path, flags):
    path = tmp_path / "old.pdf"
    write(path, [(GRAY, GRAY_INFO)])
    with pellucid.Document(path, **flags) as document:
        document.setup(date=WHEN)
        document.add_page(RGB, RGB_INFO)
    assert pellucid.page_order(path) == [0]
    assert os.listdir(tmp_path) == ["old.pdf"]


def test_a_failure_inside_the_block_abandons_the_document(tmp_path):
    with pytest.raises(pellucid.PellucidError) as raised:
        with pellucid.Document(tmp_path / "broken.pdf") as document:
            document.setup()
            document.add_page(RGB, RGB_INFO)
            document.add_image(tmp_path / "missing.jpg")
    assert (raised.value.function, raised.value.name) == ("PellucidDocumentAddFile", "PELLUCID_E_OPEN_FILE")
    # Nothing at the name, nor beside it.
    assert os.listdir(tmp_path) == []
    write(tmp_path / "next.pdf", [(RGB, RGB_INFO)])


def test_a_document_without_pages_fails_at_the_close(tmp_path):
    with pytest.raises(pellucid.PellucidError) as raised:
        with pellucid.Document(tmp_path / "empty.pdf") as document:
            document.setup()
    assert (raised.value.function, raised.value.name) == ("PellucidDocumentClose", "PELLUCID_E_NOTHING_APPENDED")
    assert os.listdir(tmp_path) == []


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
    assert (raised.value.code, raised.value.name, raised.value.function) == (code, name, "PellucidDocumentAppend")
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
    with pytest.raises(pellucid.PellucidError) as raised:
        pellucid.append(path, [(RGB, RGB_INFO)], password="wrong")
    assert raised.value.name == "PELLUCID_E_BAD_PASSWORD"
    assert path.read_bytes() == before
    # With its password it takes pages.
    assert pellucid.append(path, [(GRAY, GRAY_INFO)], at=0, password="secret") == 2
    assert pellucid.page_order(path, password="secret") == [1, 0]
    info = subprocess.run(["pdfinfo", "-upw", "secret", str(path)], capture_output=True, text=True)
    assert re.search(r"^Pages:\s+2$", info.stdout, re.M), info.stdout + info.stderr


def test_a_failed_append_leaves_the_file_as_it_was(tmp_path):
    # The first page goes in, the second cannot be read: the file is cut back.
    path = tmp_path / "intact.pdf"
    write(path, [(RGB, RGB_INFO)])
    before = path.read_bytes()
    with pytest.raises(pellucid.PellucidError) as raised:
        pellucid.append(path, [(GRAY, GRAY_INFO), (tmp_path / "missing.jpg", GRAY_INFO)])
    assert (raised.value.function, raised.value.name) == ("PellucidDocumentAddFile", "PELLUCID_E_OPEN_FILE")
    assert path.read_bytes() == before
    # An insertion position out of range is refused at the close.
    with pytest.raises(pellucid.PellucidError) as raised:
        pellucid.append(path, [(GRAY, GRAY_INFO)], at=5)
    assert (raised.value.function, raised.value.name) == ("PellucidDocumentClose", "PELLUCID_E_BAD_OPTIONS")
    assert "position 5" in raised.value.message, raised.value.message
    assert path.read_bytes() == before


def test_page_order_asks_once_for_the_count_and_once_for_the_order(tmp_path, monkeypatch):
    path = tmp_path / "locked.pdf"
    write(path, [(RGB, RGB_INFO), (GRAY, GRAY_INFO)], mode=pellucid.MODE_ENCRYPTED, password="secret")
    assert pellucid.append(path, [(GRAY, GRAY_INFO)], at=0, password="secret") == 3
    calls = []
    for name in ("PellucidGetPageCountWithPassword", "PellucidGetPageOrderWithPassword"):
        def counted(*arguments, real=getattr(pellucid.lib, name), name=name):
            calls.append(name)
            return real(*arguments)
        monkeypatch.setattr(pellucid.lib, name, counted)
    assert pellucid.page_order(path, password="secret") == [1, 2, 0]
    assert calls == ["PellucidGetPageCountWithPassword", "PellucidGetPageOrderWithPassword"]
    with pytest.raises(pellucid.PellucidError) as raised:
        pellucid.page_order(path, password="wrong")
    assert raised.value.name == "PELLUCID_E_BAD_PASSWORD" and "neither the file's user" in raised.value.message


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


PROFILE = "/usr/share/color/icc/ghostscript/srgb.icc"  # Ghostscript's sRGB (ICC version 2)


def test_a_pdfa_document_made_in_two_steps_is_the_one_made_at_once(tmp_path):
    with open(PROFILE, "rb") as icc:
        profile = icc.read()
    at_once, two_steps = tmp_path / "at-once" / "pdfa.pdf", tmp_path / "two-steps" / "pdfa.pdf"
    at_once.parent.mkdir()
    two_steps.parent.mkdir()
    with pellucid.Document.create(at_once, pellucid.MODE_PDFA, date=WHEN, profile=profile) as document:
        document.add_page(RGB, RGB_INFO)
        document.add_image(os.path.join(FIXTURES, "images", "im-g4-3pages.tif"), page=2)
    with pellucid.Document(two_steps) as document:
        document.setup(pellucid.MODE_PDFA, date=WHEN)
        document.set_color_profile(profile)
        document.add_page(RGB, RGB_INFO)
        document.add_image(os.path.join(FIXTURES, "images", "im-g4-3pages.tif"), page=2)
    assert two_steps.read_bytes() == at_once.read_bytes()
    assert b"/GTS_PDFA1" in at_once.read_bytes()


@pytest.mark.parametrize("in_place", [False, True], ids=["published", "in place"])
def test_where_a_new_document_is_while_it_is_written(tmp_path, in_place):
    # Published (the default): under a temporary name beside its target
    # until the close moves it there. In place: at its name from the start,
    # and a document ended without a close leaves what was written.
    path = tmp_path / "scan.pdf"
    for close in (True, False):
        document = pellucid.Document.create(path, date=WHEN, in_place=in_place, replace=True)
        document.add_page(RGB, RGB_INFO)
        names = os.listdir(tmp_path)
        if in_place:
            assert "scan.pdf" in names and not [n for n in names if n.startswith(".pellucid-")], names
        else:
            assert len([n for n in names if re.fullmatch(r"\.pellucid-[a-z0-9]{6}", n)]) == 1, names
        if close:
            document.close()
            assert os.listdir(tmp_path) == ["scan.pdf"]
            published = path.read_bytes()
        else:
            document.abandon()
            assert os.listdir(tmp_path) == ["scan.pdf"]
            # The closed one stays (published), or the new one's start is there.
            assert (path.read_bytes() == published) != in_place
    # Either way a closed document is the same.
    other = tmp_path / "other"
    other.mkdir()
    with pellucid.Document.create(other / "scan.pdf", date=WHEN, in_place=not in_place) as document:
        document.add_page(RGB, RGB_INFO)
    assert (other / "scan.pdf").read_bytes() == published


def _raise_in_the_block(document):
    with pytest.raises(RuntimeError):
        with document:
            raise RuntimeError("the caller's own failure")


def _cancel_and_close(document):
    document.cancel()
    with pytest.raises(pellucid.PellucidError) as raised:
        document.close()
    assert raised.value.name == "PELLUCID_E_CANCELLED"


def _close_at_a_refused_position(document):
    with pytest.raises(pellucid.PellucidError) as raised:
        document.close(at=9)
    assert raised.value.name == "PELLUCID_E_BAD_OPTIONS"


ENDINGS = {
    "an exception in the block": _raise_in_the_block,
    "abandon()": lambda document: document.abandon(),
    "dropped without a close": lambda document: None,
    "cancel() and close()": _cancel_and_close,
    "a close that fails": _close_at_a_refused_position,
}


@pytest.mark.parametrize("appending", [False, True], ids=["new document", "append"])
@pytest.mark.parametrize("ending", ENDINGS.values(), ids=ENDINGS.keys())
def test_an_abandoned_document_leaves_nothing_at_its_name(tmp_path, appending, ending):
    path = tmp_path / "abandoned.pdf"
    if appending:
        write(path, [(RGB, RGB_INFO)])
        before = path.read_bytes()
        document = pellucid.Document.append_to(path)
    else:
        document = pellucid.Document.create(path, date=WHEN)
    document.add_page(GRAY, GRAY_INFO)
    document.add_image(os.path.join(FIXTURES, "images", "scan.pbm"))
    ending(document)
    del document
    gc.collect()
    if appending:
        assert path.read_bytes() == before
        assert os.listdir(tmp_path) == ["abandoned.pdf"]
        assert pellucid.append(path, [(GRAY, GRAY_INFO)]) == 2  # not held
    else:
        assert os.listdir(tmp_path) == []


def _new(tmp_path):
    return pellucid.Document.create(tmp_path / "new.pdf", date=WHEN)


# Why a call failed: the cause's code, and the library's message naming it.
@pytest.mark.parametrize("call, name, words", [
    pytest.param(lambda t: pellucid.Document.create(t / "d.pdf", date=pellucid.DocumentDate(2024, 4, 31)),
                 "PELLUCID_E_BAD_DATE", "the date 2024-04-31 00:00:00 (UTC offset 0 s) cannot be written: it is "
                                        "not a calendar date", id="a bad date"),
    pytest.param(lambda t: pellucid.Document.create(t / "none" / "d.pdf"), "PELLUCID_E_OPEN_FILE",
                 "none/d.pdf: its folder does not exist", id="no folder"),
    pytest.param(lambda t: pellucid.Document.create(t / "d.pdf", title="x" * 5000), "PELLUCID_E_BAD_TEXT",
                 "the title text is longer than 4096 bytes", id="a title too long"),
    pytest.param(lambda t: pellucid.Document.create(t / "d.pdf", pellucid.MODE_PDFA), "PELLUCID_E_BAD_OPTIONS",
                 "a PDF/A document (mode 4) needs its output colour profile", id="PDF/A without a profile"),
    pytest.param(lambda t: pellucid.Document.append_to(t / "gone.pdf"), "PELLUCID_E_OPEN_FILE",
                 "gone.pdf: the file does not exist", id="append to no file"),
    pytest.param(lambda t: _new(t).add_image(t / "missing.png"), "PELLUCID_E_OPEN_FILE", "missing.png",
                 id="a missing image file"),
    pytest.param(lambda t: _new(t).add_page(t / "missing.jpg", RGB_INFO), "PELLUCID_E_OPEN_FILE",
                 "missing.jpg): the image file cannot be opened: it does not exist",
                 id="a missing JPEG described"),
    pytest.param(lambda t: _new(t).add_image(os.path.join(FIXTURES, "images", "rgb12.tif")),
                 "PELLUCID_E_IMAGE_REFUSED", "12-bit samples", id="an image that cannot be written"),
    pytest.param(lambda t: _new(t).add_page(RGB, pellucid.ImageInfo(pellucid.IMAGE_JPEG, 120, 160, 100, 100)),
                 "PELLUCID_E_IMAGE_REFUSED", "the JPEG frame says 240 x 320 pixels, the caller says 120 x 160",
                 id="a JPEG that contradicts its ImageInfo"),
    pytest.param(lambda t: _new(t).add_page(RGB, pellucid.ImageInfo(pellucid.IMAGE_JPEG, 240, 320, 0, 100)),
                 "PELLUCID_E_BAD_PAGE", "240 x 320 pixels at 0 x 100 pixels per inch give no page size",
                 id="an unsound ImageInfo"),
])
def test_a_failure_carries_its_causes_code_and_message(tmp_path, call, name, words):
    with pytest.raises(pellucid.PellucidError) as raised:
        call(tmp_path)
    assert raised.value.name == pellucid.CODE_NAMES[raised.value.code] == name, str(raised.value)
    assert words in raised.value.message and words in str(raised.value), raised.value.message
    raised = None  # its traceback holds the document the call was made on
    gc.collect()
    assert os.listdir(tmp_path) == []


def test_an_ended_document_takes_no_more_calls(tmp_path):
    closed, abandoned = _new(tmp_path), pellucid.Document.create(tmp_path / "abandoned.pdf")
    for document in (closed, abandoned):
        document.add_page(RGB, RGB_INFO)
    closed.close()
    closed.close()  # a second close does nothing
    abandoned.abandon()
    for document in (closed, abandoned):
        with pytest.raises(pellucid.PellucidError) as raised:
            document.add_page(RGB, RGB_INFO)
        assert (raised.value.function, raised.value.name) == ("PellucidDocumentAddFile", "PELLUCID_E_CLOSED")
        assert "the document is closed (or abandoned)" in raised.value.message
    # The abandoned one was not made: its close says so.
    with pytest.raises(pellucid.PellucidError) as raised:
        abandoned.close()
    assert raised.value.name == "PELLUCID_E_CLOSED"
    assert os.listdir(tmp_path) == ["new.pdf"]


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
    Refusal("overwrite and replace", lambda s: pellucid.Document(s.path, True, replace=True), TypeError,
            "overwrite and replace say the same"),
    Refusal("close position of another type", lambda s: s.new(set_up=True).close(at="0"), TypeError,
            "at must be an integer"),
    Refusal("append password with NUL", lambda s: pellucid.append(s.pdf, [(RGB, RGB_INFO)], password="se\0cret"),
            ValueError, "password holds a NUL byte"),
    Refusal("page order password of another type", lambda s: pellucid.page_order(s.pdf, password=5), TypeError,
            "password must be str or bytes"),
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
    real = pellucid.lib.PellucidDocumentAddFile
    written = []

    def interrupted(document, image, options):
        # The first page goes in; Ctrl-C comes during the second.
        if written:
            raise KeyboardInterrupt
        written.append(image)
        return real(document, image, options)

    monkeypatch.setattr(pellucid.lib, "PellucidDocumentAddFile", interrupted)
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
