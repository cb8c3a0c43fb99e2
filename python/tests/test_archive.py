"""SelfExtractingFile on archives of voderi pack and of the fixture writer, against voderi list and extract."""

import io
import json
import os
import time
import warnings

import pytest
import voderi
from conftest import TREE, Unbuffered, files_below, sample, tool

def test_infolist_says_what_voderi_list_says(packed):
    listed = json.loads(tool("list", "--json", packed).stdout)
    with voderi.SelfExtractingFile(packed) as archive:
        assert (archive.label, archive.preset_options) == (listed["label"], listed["preset_options"]) == ("MY DISK", 6)
        seen = [
            {"index": info.index, "name": info.filename, "stored_name": info.stored_name.decode("cp437"),
             "compressed_size": info.compress_size, "size": None,
             "modified": info.date_time and "%04d-%02d-%02dT%02d:%02d:%02d" % info.date_time,
             "literal_mode": info.literal_mode, "dictionary_size": info.dictionary_size}
            for info in archive.infolist()
        ]
        assert seen == [{key: member[key] for key in seen[0]} for member in listed["members"]]
        assert archive.namelist() == sorted(TREE)
        assert archive.getinfo("README.TXT").date_time == (2024, 6, 1, 10, 20, 30)


def test_read_and_open_give_the_packed_files(packed):
    with voderi.SelfExtractingFile(packed) as archive:
        for name, data in TREE.items():
            assert archive.read(name) == data
            with archive.open(archive.getinfo(name)) as member:
                assert member.name == name
                pieces = []
                while piece := member.read(4099):
                    pieces.append(piece)
            assert b"".join(pieces) == data


def test_extract_writes_what_voderi_extract_writes(packed, tmp_path):
    tool("extract", "-d", tmp_path / "by-tool", packed)
    with voderi.SelfExtractingFile(packed) as archive:
        archive.extractall(tmp_path / "all")
        written = archive.extract("DOC/INSTALL.TXT", tmp_path / "one")
    expected = files_below(tmp_path / "by-tool")
    assert {name: data for name, (data, _) in expected.items()} == TREE
    assert files_below(tmp_path / "all") == expected
    assert written == str(tmp_path / "one" / "DOC" / "INSTALL.TXT")
    assert files_below(tmp_path / "one") == {"DOC/INSTALL.TXT": expected["DOC/INSTALL.TXT"]}


def test_extract_replaces_a_file_there_and_writes_below_the_working_directory(packed, tmp_path, monkeypatch):
    (tmp_path / "README.TXT").write_bytes(b"old")
    monkeypatch.chdir(tmp_path)
    with voderi.SelfExtractingFile(packed) as archive:
        assert archive.extract("README.TXT") == str(tmp_path / "README.TXT")
        archive.extractall(members=["EMPTY.TXT"])
    assert (tmp_path / "README.TXT").read_bytes() == TREE["README.TXT"]
    assert sorted(os.listdir(tmp_path)) == ["EMPTY.TXT", "README.TXT"]


@pytest.mark.parametrize("opener", [
    lambda path: open(path, "rb"),
    lambda path: io.BytesIO(path.read_bytes()),
    lambda path: Unbuffered(path.read_bytes()),
])
def test_a_file_object_reads_as_the_path_does(packed, opener):
    with voderi.SelfExtractingFile(packed) as by_path, opener(packed) as file:
        with voderi.SelfExtractingFile(file) as archive:
            assert archive.infolist() == by_path.infolist()
            assert {info.filename: archive.read(info) for info in archive.infolist()} == TREE
            assert archive.testzip() is None


def test_a_file_object_that_fails_raises(packed):
    file = Unbuffered(packed.read_bytes())
    with voderi.SelfExtractingFile(file) as archive:
        file._reads_allowed = 1  # the member's stream takes several
        with pytest.raises(voderi.VoderiError) as raised:
            archive.read("DATA/SAMPLE.BIN")
    assert str(raised.value) == "DATA/SAMPLE.BIN: cannot read: OSError: the disk went away"
    assert raised.value.code is None


@pytest.mark.parametrize("charset,city", [("cp437", "K¢BENHAVN"), ("cp850", "KøBENHAVN")])
def test_names_and_label_in_a_code_page(fixtures, tmp_path, charset, city):
    with voderi.SelfExtractingFile(fixtures / "names.exe", charset=charset) as archive:
        assert archive.label == city
        assert archive.namelist() == [f"{city}/üBER.TXT", "DOC/README.TXT"]
        assert archive.infolist()[0].stored_name == b"\\DISK/K\x9bBENHAVN\\\x81BER.TXT"
        archive.extractall(tmp_path)
    assert sorted(files_below(tmp_path)) == ["DOC/README.TXT", f"{city}/üBER.TXT"]


@pytest.mark.parametrize("charset", ["no-such-code-page", "utf-16"])
def test_a_code_page_that_cannot_serve_is_a_value_error(fixtures, charset):
    with pytest.raises(ValueError, match=charset):
        voderi.SelfExtractingFile(fixtures / "names.exe", charset=charset)


REFUSED = "refused: its path climbs out with '..'"


def test_names_that_climb_out_are_refused_and_absolute_ones_stay_below(fixtures, tmp_path):
    target = tmp_path / "target"
    with voderi.SelfExtractingFile(fixtures / "climbing.exe") as archive:
        with pytest.raises(voderi.VoderiError) as raised:
            archive.extractall(target)
        assert (str(raised.value), raised.value.code) == (f"../ESCAPE.TXT: {REFUSED}", None)
        for name in ("ABS/ROOTED.TXT", "ETC/PASSWD"):
            assert archive.extract(name, target) == str(target / name)
        with pytest.raises(voderi.VoderiError, match=f"DOC/../../UP.TXT: {REFUSED}"):
            archive.extract("DOC/../../UP.TXT", target)
    assert sorted(files_below(tmp_path)) == ["target/ABS/ROOTED.TXT", "target/ETC/PASSWD", "target/SAFE.TXT"]


def test_no_link_planted_below_the_destination_is_followed(fixtures, tmp_path):
    outside, target = tmp_path / "outside", tmp_path / "target"
    outside.mkdir()
    (outside / "victim").write_bytes(b"keep me")
    target.mkdir()
    os.symlink(outside, target / "DOC")
    os.symlink(outside / "victim", target / "SAFE.TXT")
    with voderi.SelfExtractingFile(fixtures / "names.exe") as names:
        with pytest.raises(voderi.VoderiError) as raised:
            names.extract("DOC/README.TXT", target)
    assert str(raised.value) == "DOC/README.TXT: refused: its path passes through the symbolic link DOC"
    # A link at the member's own name is replaced, never written through.
    with voderi.SelfExtractingFile(fixtures / "climbing.exe") as climbing:
        climbing.extract("SAFE.TXT", target)
    assert files_below(outside) == {"victim": (b"keep me", os.stat(outside / "victim").st_mtime)}
    assert not os.path.islink(target / "SAFE.TXT") and (target / "SAFE.TXT").read_bytes() == b"safe\n"
    assert os.path.islink(target / "DOC")


DAMAGED = "SECOND.TXT: damaged: the stream ends before its end code"


def test_a_damaged_member_is_found_and_never_read_short(fixtures, tmp_path):
    with voderi.SelfExtractingFile(fixtures / "damaged.exe") as archive:
        assert archive.testzip() == "SECOND.TXT"
        with pytest.raises(voderi.VoderiError) as raised:
            archive.read("SECOND.TXT")
        assert (str(raised.value), raised.value.code) == (DAMAGED, 4)
        with archive.open("SECOND.TXT") as member, pytest.raises(voderi.VoderiError, match=DAMAGED):
            member.read()
        with pytest.raises(voderi.VoderiError) as raised:
            archive.extractall(tmp_path)
        assert (str(raised.value), raised.value.code) == (DAMAGED, 4)
        assert archive.read("THIRD.TXT") == b"third\n"
    # The damaged member's file is gone, whole or in part; the one before it stays.
    assert sorted(os.listdir(tmp_path)) == ["FIRST.TXT"]


def test_stamps_as_voderi_extract_sets_them(fixtures, tmp_path):
    with voderi.SelfExtractingFile(fixtures / "stamps.exe") as archive:
        assert [info.date_time for info in archive.infolist()] == [None, None, (1999, 12, 31, 23, 59, 58)]
        with warnings.catch_warnings(record=True) as warned:
            warnings.simplefilter("always")
            archive.extractall(tmp_path / "python")
    assert [str(warning.message) for warning in warned] == [
        "INVALID.TXT: its stored date and time are not a valid time; the file keeps the time it was written"]
    assert warned[0].category is RuntimeWarning
    tool("extract", "-d", tmp_path / "tool", fixtures / "stamps.exe", check=False)
    valid_stamp = os.stat(tmp_path / "python" / "VALID.TXT").st_mtime
    assert valid_stamp == os.stat(tmp_path / "tool" / "VALID.TXT").st_mtime == time.mktime(
        (1999, 12, 31, 23, 59, 58, 0, 0, -1))
    assert sorted(os.listdir(tmp_path / "python")) == ["INVALID.TXT", "NONE.TXT", "VALID.TXT"]


@pytest.mark.parametrize("content,words", [
    (b"", "not an archive (shorter than the 44-byte trailer)"),
    (b"MZ" + bytes(100), "not an archive (no archive header at offset 0)"),
    (bytes(range(256)) * 4, "not an archive (its trailer points past the end"),
    (voderi.compress(sample(5000)), "not an archive"),
])
def test_a_file_that_is_no_archive_raises(tmp_path, content, words):
    path = tmp_path / "not.exe"
    path.write_bytes(content)
    for file in (path, io.BytesIO(content)):
        with pytest.raises(voderi.VoderiError) as raised:
            voderi.SelfExtractingFile(file)
        assert str(raised.value).startswith(words) and raised.value.code is None


def test_an_archive_whose_walk_breaks_raises_on_opening(fixtures):
    with pytest.raises(voderi.VoderiError, match="the trailer counts 3 members, but the archive ends after 2"):
        voderi.SelfExtractingFile(fixtures / "missing.exe")


@pytest.mark.parametrize("argument,error", [
    (lambda tmp: tmp, IsADirectoryError),
    (lambda tmp: tmp / "missing.exe", FileNotFoundError),
    (lambda tmp: os.fdopen(os.pipe()[0], "rb"), ValueError),
    (lambda tmp: "text", FileNotFoundError),
    (lambda tmp: 3.5, ValueError),
])
def test_what_is_no_file_raises_as_python_does(tmp_path, argument, error):
    with pytest.raises(error):
        voderi.SelfExtractingFile(argument(tmp_path))


def test_members_are_named_only_as_the_archive_has_them(packed, fixtures):
    with voderi.SelfExtractingFile(packed) as archive, voderi.SelfExtractingFile(fixtures / "damaged.exe") as other:
        for member in ("NOPE.TXT", "readme.txt", other.infolist()[0]):
            for call in (archive.getinfo, archive.read, archive.open, archive.extract):
                with pytest.raises(KeyError):
                    call(member)


def test_a_closed_archive_reads_no_more_but_its_open_streams_do(packed):
    archive = voderi.SelfExtractingFile(packed)
    member = archive.open("DATA/SAMPLE.BIN")
    first = member.read(1000)
    archive.close()
    assert archive.closed and "closed" in repr(archive)
    assert archive.namelist() == sorted(TREE)
    for call in (lambda: archive.read("README.TXT"), archive.testzip, lambda: archive.extractall("/nonexistent")):
        with pytest.raises(ValueError, match="closed"):
            call()
    assert first + member.read() == TREE["DATA/SAMPLE.BIN"]
    member.close()
    with pytest.raises(ValueError):
        member.read()


def test_a_member_whose_bytes_differ_from_its_checksum_is_damaged(tmp_path):
    # 256 different bytes: no match to find, so the stream is literals of 9
    # bits each after the 2-byte header, and flipping a bit of the 101st
    # literal's byte leaves a stream that decodes, to other bytes.
    data = bytes((n * 167) % 256 for n in range(256))
    (tmp_path / "ALL.BIN").write_bytes(data)
    tool("pack", "-q", "--literals", "binary", "-o", tmp_path / "X.EXE", tmp_path / "ALL.BIN")
    archive_bytes = bytearray((tmp_path / "X.EXE").read_bytes())
    with voderi.SelfExtractingFile(tmp_path / "X.EXE") as archive:
        stream_at = len(archive_bytes) - 44 - archive.getinfo("ALL.BIN").compress_size
    bit = 16 + 9 * 100 + 1 + 3
    archive_bytes[stream_at + bit // 8] ^= 1 << (bit % 8)
    (tmp_path / "Y.EXE").write_bytes(archive_bytes)
    assert tool("test", tmp_path / "Y.EXE", check=False).returncode == 1
    with voderi.SelfExtractingFile(tmp_path / "Y.EXE") as archive:
        assert archive.testzip() == "ALL.BIN"
        for call in (archive.read, lambda name: archive.open(name).read(),
                     lambda name: archive.extract(name, tmp_path / "out")):
            with pytest.raises(voderi.VoderiError, match="^ALL.BIN: damaged: its bytes are not those packed") as raised:
                call("ALL.BIN")
            assert raised.value.code is None
    assert os.listdir(tmp_path / "out") == []
