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


@pytest.mark.parametrize("content, code, name", [
    (b"not a pdf at all", 8, "PELLUCID_E_NOT_PDF"),
    (b"%PDF", 7, "PELLUCID_E_TOO_SHORT"),
])
def test_append_refusals_carry_code_and_name(tmp_path, content, code, name):
    path = tmp_path / "bad.pdf"
    path.write_bytes(content)
    with pytest.raises(pellucid.PellucidError) as raised:
        pellucid.append(path, [(RGB, RGB_INFO)])
    assert (raised.value.code, raised.value.name, raised.value.function) == (code, name, "PellucidAppendWriteOpen")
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
