# SPDX-License-Identifier: Apache-2.0
"""Documents on many threads: each Document is its own document handle, so
documents made at once are those made one after another, byte for byte; one
Document shared by threads takes their calls one at a time; a cancel()
from another thread ends a document; and each failure carries its own
cause, whatever the other threads are doing.

PELLUCID_THREAD_DOCUMENTS: the documents each of the 16 threads makes (50
unless set)."""
import concurrent.futures
import gc
import json
import os
import re
import subprocess
import sys
import threading

import pytest

import documents_on_threads
import pellucid

FIXTURES = os.environ["PELLUCID_FIXTURES"]
WHEN = pellucid.DocumentDate(2024, 3, 1, 10, 20, 30, 3600)
HELPER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "documents_on_threads.py")


def qpdf_check_passes(path, password=None):
    """qpdf --check passes: exit 0, or 3 with only the warning that the
    /Size convention of this system's documents causes."""
    run = subprocess.run(["qpdf", "--check"] + ([f"--password={password}"] if password else []) + [str(path)],
                         capture_output=True, text=True)
    warnings = [line for line in run.stdout.splitlines() + run.stderr.splitlines() if "WARNING" in line]
    size_only = all("reported number of objects" in line and "is not one plus the highest object number" in line
                    for line in warnings)
    return run.returncode == 0 or (run.returncode == 3 and size_only), run.stdout + run.stderr


def decrypted_objects(path, password):
    """Every object of the last revision of an encrypted PDF as qpdf reads
    it: strings and stream data decrypted (and streams left coded as they
    are, --decode-level=none), as JSON. Taken out: the trailer's /ID and
    the encrypt dictionary's entries made from the random identifier or
    the random file key and salts (/U, and at revision 6 /O, /UE, /OE and
    /Perms). Everything else is compared as it is."""
    run = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline", "--decode-level=none",
                          f"--password={password}", str(path), "-"], capture_output=True)
    assert run.returncode in (0, 3), run.stderr.decode(errors="replace")
    objects = json.loads(run.stdout)["qpdf"][1]
    trailer = objects["trailer"]["value"]
    del trailer["/ID"]
    encrypt = objects["obj:" + trailer["/Encrypt"]]["value"]
    for key in ["/U"] + (["/O", "/UE", "/OE", "/Perms"] if encrypt["/R"] >= 5 else []):
        del encrypt[key]
    return objects


def difference(made, reference, password):
    """Why two documents are not the same, or None."""
    if made.read_bytes() == reference.read_bytes():
        return None
    if password is None:
        return "the bytes differ"
    # Modes 1 and 3 draw their /ID (and so their RC4 key), or their AES
    # file key, salts and vectors, from the system's random source by
    # design, so their bytes differ from run to run. What is compared
    # instead is exact for everything else: the same length (RC4 keeps a
    # string's length, AES adds the same 16-byte vector and padding to
    # each), and the same objects once decrypted, of the document as made
    # and of the appended one (the made one is the appended one's first
    # revision, whose replaced objects the last revision no longer shows).
    if made.stat().st_size != reference.stat().st_size:
        return "the lengths differ"
    if decrypted_objects(made, password) != decrypted_objects(reference, password):
        return "the decrypted objects differ"
    return None


def test_documents_on_16_threads_are_those_made_one_after_another(tmp_path):
    """16 threads at once, each making PELLUCID_THREAD_DOCUMENTS (50)
    documents in every mode from pages of every kind and appending to each;
    then the same documents one after another: the same bytes.

    The made documents carry a fixed date (modes 0 and 4; 1 to 3 carry
    none), and so do the appends' updates (their /ModDate, and the second
    /ID element made from it).
    """
    per_thread = int(os.environ.get("PELLUCID_THREAD_DOCUMENTS", "50"))
    run = subprocess.run([sys.executable, HELPER, str(tmp_path), "16", str(per_thread)],
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stdout + run.stderr
    concurrent_folder, serial_folder = tmp_path / "concurrent", tmp_path / "serial"
    documents = [(thread, number) for thread in range(16) for number in range(per_thread)]
    assert len(os.listdir(concurrent_folder)) == len(os.listdir(serial_folder)) == 2 * len(documents)

    def compare(document):
        thread, number = document
        spec = documents_on_threads.Spec(thread, number)
        found = []
        for suffix in (".made.pdf", ".pdf"):
            name = documents_on_threads.name(thread, number) + suffix
            why = difference(concurrent_folder / name, serial_folder / name, spec.password)
            if why is not None:
                found.append(f"{name} (mode {spec.mode}): {why}")
        return found

    # qpdf runs in processes of its own: as many at once as there are
    # processors.
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
        differences = [why for found in pool.map(compare, documents) for why in found]
    assert not differences, f"{len(differences)} differ, such as: " + "; ".join(differences[:5])

    # And what was made is what was asked for: the pages, the appended
    # ones where close(at=...) put them, and documents qpdf reads cleanly
    # (those of the first thread: every mode and every kind of page).
    for thread, number in documents:
        spec = documents_on_threads.Spec(thread, number)
        path = serial_folder / (documents_on_threads.name(thread, number) + ".pdf")
        made, added = len(spec.pages), len(spec.appended)
        order = pellucid.page_order(path, count=made + added, password=spec.password)
        at = made if spec.at == -1 else spec.at
        assert order[made:] == list(range(at, at + added)), (path.name, order)
        if thread == 0:
            passes, report = qpdf_check_passes(path, spec.password)
            assert passes, f"{path.name}: {report}"


# Four threads, each with pages of its own kind, the page size of each
# naming the thread and the page: thread k's page j is (200 + k) x (300 + j)
# points.
KINDS = ["rgb.jpg", "images/im-g4-3pages.tif", "images/rgb.png", "images/scan.ppm"]


def test_one_document_from_4_threads_at_once_stays_consistent(tmp_path):
    path = tmp_path / "shared.pdf"
    per_thread = 25
    start = threading.Barrier(4)
    counts = [[] for _ in KINDS]
    with pellucid.Document.create(path, date=WHEN) as document:
        def add(thread):
            start.wait()
            for page in range(per_thread):
                size = pellucid.PageOptions((200 + thread) * 100, (300 + page) * 100, pellucid.FIT_INTO)
                document.add_image(os.path.join(FIXTURES, KINDS[thread]), options=size)
                counts[thread].append(document.page_count)

        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            for done in [pool.submit(add, thread) for thread in range(4)]:
                done.result()
        assert document.page_count == 4 * per_thread
    # The count a thread saw after its page j held that page and those
    # before it, grew with each, and never passed the pages added.
    for seen in counts:
        assert all(a < b for a, b in zip(seen, seen[1:])), seen
        assert all(j + 1 <= count <= 4 * per_thread for j, count in enumerate(seen)), seen
    passes, report = qpdf_check_passes(path)
    assert passes, report
    info = subprocess.run(["pdfinfo", "-f", "1", "-l", str(4 * per_thread), str(path)], capture_output=True,
                          text=True, check=True).stdout
    sizes = [(int(float(w)), int(float(h))) for w, h in re.findall(r"^Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts",
                                                                    info, re.M)]
    assert len(sizes) == 4 * per_thread
    # Every page once, each thread's in the order it added them.
    for thread in range(4):
        assert [h - 300 for w, h in sizes if w == 200 + thread] == list(range(per_thread)), sizes


@pytest.mark.parametrize("appending", [False, True], ids=["new document", "append"])
def test_a_cancel_from_another_thread_ends_the_document(tmp_path, appending):
    path = tmp_path / "cancelled.pdf"
    if appending:
        with pellucid.Document.create(path, date=WHEN) as document:
            document.add_image(os.path.join(FIXTURES, "rgb.jpg"))
        before = path.read_bytes()
        document = pellucid.Document.append_to(path)
    else:
        document = pellucid.Document.create(path, date=WHEN)
    first = threading.Event()
    outcome = []

    def add_pages():
        try:
            # Pages until the cancel is seen: by the page being added then,
            # or the next one.
            for _ in range(100000):
                document.add_image(os.path.join(FIXTURES, "images/scan.ppm"))
                first.set()
        except pellucid.PellucidError as error:
            outcome.append(error)
        first.set()

    worker = threading.Thread(target=add_pages)
    worker.start()
    first.wait()
    document.cancel()
    worker.join()
    assert [error.name for error in outcome] == ["PELLUCID_E_CANCELLED"], outcome
    with pytest.raises(pellucid.PellucidError) as raised:
        document.close()
    assert raised.value.name == "PELLUCID_E_CANCELLED"
    if appending:
        assert path.read_bytes() == before
        assert os.listdir(tmp_path) == ["cancelled.pdf"]
    else:
        assert os.listdir(tmp_path) == []


def test_failures_on_threads_each_carry_their_own_cause(tmp_path):
    """Four threads fail at once, each for a cause of its own, many times:
    each error carries its own code and message (the calling thread's last
    error for a document that could not be made, the document's own for a
    call on one)."""
    existing = tmp_path / "existing.pdf"
    with pellucid.Document.create(existing, date=WHEN) as document:
        document.add_image(os.path.join(FIXTURES, "rgb.jpg"))
    with pellucid.Document.create(tmp_path / "locked.pdf", mode=pellucid.MODE_ENCRYPTED,
                                  password="right") as document:
        document.add_image(os.path.join(FIXTURES, "rgb.jpg"))

    def bad_date(round):
        pellucid.Document.create(tmp_path / f"date-{round}.pdf", date=pellucid.DocumentDate(2023, 2, 29, 0, 0, 0, 0))

    def no_profile(round):
        pellucid.Document.create(tmp_path / f"pdfa-{round}.pdf", mode=pellucid.MODE_PDFA)

    def wrong_password(round):
        pellucid.Document.append_to(tmp_path / "locked.pdf", password=f"wrong {round}")

    def position_beyond_the_pages(round):
        with pellucid.Document.append_to(existing) as document:
            document.add_image(os.path.join(FIXTURES, "rgb.jpg"))
            document.close(at=5 + round)

    causes = [
        (bad_date, "PELLUCID_E_BAD_DATE", "2023-02-29 00:00:00 (UTC offset 0 s) cannot be written: it is not a "
                                          "calendar date"),
        (no_profile, "PELLUCID_E_BAD_OPTIONS", "a PDF/A document (mode 4) needs its output colour profile"),
        (wrong_password, "PELLUCID_E_BAD_PASSWORD", "the password is neither the file's user nor its owner password"),
        (position_beyond_the_pages, "PELLUCID_E_BAD_OPTIONS", "is not one of 0 to the file's page count, 1"),
    ]
    start = threading.Barrier(len(causes))

    def fail(cause):
        call, name, words = cause
        start.wait()
        for round in range(100):
            with pytest.raises(pellucid.PellucidError) as raised:
                call(round)
            assert raised.value.name == name, raised.value
            assert words in raised.value.message, raised.value.message
            if call is position_beyond_the_pages:
                assert f"position {5 + round} " in raised.value.message, raised.value.message

    with concurrent.futures.ThreadPoolExecutor(len(causes)) as pool:
        for done in [pool.submit(fail, cause) for cause in causes]:
            done.result()
    gc.collect()
    assert sorted(os.listdir(tmp_path)) == ["existing.pdf", "locked.pdf"]
    assert pellucid.page_order(existing) == [0]
