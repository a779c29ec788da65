// SPDX-License-Identifier: Apache-2.0
// The document handles through PellucidDocument: four threads making
// documents of mixed pages at once (modes 0 and 2, mode 4 when a profile is
// given, and an append each) give the bytes the same documents have when
// made one after another; failures carry their cause; a document disposed
// or forgotten without a close leaves nothing at its name. Also the
// declarations against the header: the result codes and the records' layout.
//   mono documents.exe documents|failures FIXTURES HEADER LAYOUT OUT-FOLDER [PROFILE]
// LAYOUT is what record_layout printed; the PDFs are left in OUT-FOLDER/seq,
// OUT-FOLDER/conc/ROUND and OUT-FOLDER/append for the readers.
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using System.Text;
using System.Text.RegularExpressions;
using System.Threading;
using Pellucid;

static class Documents
{
    static int failures = 0;
    static string fixtures;

    static void Check(bool ok, string what)
    {
        lock (typeof(Documents))
        {
            Console.WriteLine((ok ? "ok   " : "FAIL ") + what);
            if (!ok) failures++;
        }
    }

    static readonly DocumentDate When = new DocumentDate { Year = 2024, Month = 3, Day = 1, Hour = 10, Minute = 20,
                                                           Second = 30, UtcOffsetSeconds = 3600 };

    // One page: a file read for its own facts (Described null), or a JPEG
    // or fax TIFF as described, from its file or from memory.
    sealed class Page
    {
        public string File;
        public int Index;
        public ImageInfo? Described;
        public bool FromMemory;
        public PageOptions Placement;

        public void AddTo(PellucidDocument document)
        {
            string path = Path.Combine(fixtures, File);
            if (FromMemory) document.AddMemory(System.IO.File.ReadAllBytes(path), Described.Value);
            else if (Described.HasValue) document.AddFile(path, Described.Value);
            else document.AddFile(path, Index, Placement);
        }
    }

    static readonly PageOptions A4Into = new PageOptions { PageWidth = 59528, PageHeight = 84189, Fit = (int)Fit.Into,
                                                           Border = 3600 };
    static readonly Page[] Pool = {
        new Page { File = "rgb.jpg", Described = new ImageInfo(ImageKind.Jpeg, 240, 320, 100, 100) },
        new Page { File = "images/im-g4-3pages.tif", Index = 1 },
        new Page { File = "gray.jpg", Described = new ImageInfo(ImageKind.Jpeg, 240, 320, 150, 150), FromMemory = true },
        new Page { File = "images/gray.png", Placement = A4Into },
        new Page { File = "fax-g3.tif", Described = new ImageInfo(ImageKind.Fax, 300, 212, 200, 200) },
        new Page { File = "images/rgb-lzw.tif" },
        new Page { File = "cmyk.jpg" },
        new Page { File = "images/scan.pbm", Placement = new PageOptions { Rotate = 90 } },
    };

    // One document of a thread: made new in Mode with Pages, then, when
    // Appended is set, opened again for those pages before page Position.
    sealed class Job
    {
        public string Name;
        public Mode Mode;
        public Page[] Pages;
        public Page[] Appended;
        public int Position;
    }

    static Page[] Take(int from, int count)
    {
        return Enumerable.Range(from, count).Select(i => Pool[i % Pool.Length]).ToArray();
    }

    static Job[] JobsOf(int thread, bool pdfa)
    {
        var jobs = new List<Job> {
            new Job { Name = "t" + thread + "-plain.pdf", Mode = Mode.Plain, Pages = Take(thread, 4) },
            new Job { Name = "t" + thread + "-compressed.pdf", Mode = Mode.HighCompression, Pages = Take(thread + 2, 5) },
            new Job { Name = "t" + thread + "-appended.pdf", Mode = Mode.Plain, Pages = Take(thread + 4, 2),
                      Appended = Take(thread + 1, 2), Position = 1 },
        };
        // PDF/A with an RGB profile takes no CMYK page.
        if (pdfa) jobs.Add(new Job { Name = "t" + thread + "-pdfa.pdf", Mode = Mode.Pdfa, Pages = Take(thread, 2) });
        return jobs.ToArray();
    }

    static byte[] profile;

    static PellucidDocument Start(Job job, string folder)
    {
        var settings = new CreateSettings { Mode = job.Mode, Date = When };
        if (job.Mode == Mode.Plain) settings.Info = new DocumentInfo { Title = "Grüße " + job.Name, Author = "dotnet" };
        if (job.Mode == Mode.Pdfa) settings.Profile = profile;
        return PellucidDocument.Create(Path.Combine(folder, job.Name), settings);
    }

    static void Finish(Job job, string folder)
    {
        if (job.Appended == null) return;
        // Dated as the documents are: the update's /ModDate, and the second
        // string of its /ID made from it, are then the same every time.
        using (var document = PellucidDocument.Append(Path.Combine(folder, job.Name), null, When))
        {
            foreach (var page in job.Appended) page.AddTo(document);
            Check(document.PageCount == job.Pages.Length + job.Appended.Length, job.Name + ": the append's page count");
            document.Close(job.Position);
        }
    }

    // One after another: each document from start to close.
    static void MakeInTurn(Job[] jobs, string folder)
    {
        foreach (var job in jobs)
        {
            using (var document = Start(job, folder))
            {
                foreach (var page in job.Pages) page.AddTo(document);
                document.Close();
            }
            Finish(job, folder);
        }
    }

    // A thread's documents all open at once, a page to each in turn.
    static void MakeTogether(Job[] jobs, string folder)
    {
        var documents = jobs.Select(job => Start(job, folder)).ToArray();
        try
        {
            for (int i = 0; i < jobs.Max(job => job.Pages.Length); i++)
                for (int j = 0; j < jobs.Length; j++)
                    if (i < jobs[j].Pages.Length) jobs[j].Pages[i].AddTo(documents[j]);
            for (int j = 0; j < jobs.Length; j++)
            {
                Check(documents[j].PageCount == jobs[j].Pages.Length, jobs[j].Name + ": the page count");
                documents[j].Close();
            }
        }
        finally
        {
            foreach (var document in documents) document.Dispose();
        }
        foreach (var job in jobs) Finish(job, folder);
    }

    static void Concurrent(string output, bool pdfa)
    {
        string inTurn = Path.Combine(output, "seq");
        Directory.CreateDirectory(inTurn);
        for (int t = 0; t < Threads; t++) MakeInTurn(JobsOf(t, pdfa), inTurn);
        // Rounds, for more chances of the threads' calls meeting.
        for (int round = 0; round < 3; round++) Together(inTurn, Path.Combine(output, "conc", round.ToString()), pdfa);
    }

    const int Threads = 4;

    static void Together(string inTurn, string together, bool pdfa)
    {
        const int threads = Threads;
        Directory.CreateDirectory(together);
        var start = new Barrier(threads);
        var errors = new Exception[threads];
        var workers = Enumerable.Range(0, threads).Select(t => new Thread(() => {
            try
            {
                start.SignalAndWait();
                MakeTogether(JobsOf(t, pdfa), together);
            }
            catch (Exception e)
            {
                errors[t] = e;
            }
        })).ToArray();
        foreach (var w in workers) w.Start();
        foreach (var w in workers) w.Join();
        for (int t = 0; t < threads; t++)
            Check(errors[t] == null, "thread " + t + " made its documents" + (errors[t] == null ? "" : ": " + errors[t]));

        for (int t = 0; t < threads; t++)
            foreach (var job in JobsOf(t, pdfa))
            {
                string a = Path.Combine(inTurn, job.Name), b = Path.Combine(together, job.Name);
                bool same = File.Exists(a) && File.Exists(b) && File.ReadAllBytes(a).SequenceEqual(File.ReadAllBytes(b));
                Check(same, together + "/" + job.Name + ": four threads at once give the bytes of one after another");
            }
        Check(Directory.GetFiles(inTurn).Concat(Directory.GetFiles(together)).All(f => !Path.GetFileName(f).StartsWith(".pellucid-")),
              "no temporary file is left beside the documents");
    }

    static void Fails(string what, Action call, Result code, params string[] said)
    {
        try
        {
            call();
            Check(false, what + ": no exception");
        }
        catch (PellucidException e)
        {
            bool ok = e.Code == code && said.All(s => e.Message.Contains(s));
            Check(ok, what + ": " + e.Function + " threw " + e.Code + " (" + e.Message + ")");
        }
    }

    static bool Empty(string folder)
    {
        return Directory.GetFileSystemEntries(folder).Length == 0;
    }

    static void Failures(string output)
    {
        string folder = Path.Combine(output, "failures");
        Directory.CreateDirectory(folder);
        string jpeg = Path.Combine(fixtures, "rgb.jpg");
        var rgb = new ImageInfo(ImageKind.Jpeg, 240, 320, 100, 100);

        // A missing image is the page's failure alone: the document goes on.
        string kept = Path.Combine(folder, "kept.pdf");
        using (var document = PellucidDocument.Create(kept, new CreateSettings { Date = When }))
        {
            string missing = Path.Combine(folder, "no-such-scan.jpg");
            Fails("a missing image file", () => document.AddFile(missing), Result.OpenFile, "no-such-scan.jpg");
            Fails("a missing image file described", () => document.AddFile(missing, rgb), Result.OpenFile,
                  "no-such-scan.jpg");
            Fails("a JPEG described as another size", () => document.AddFile(jpeg, new ImageInfo(ImageKind.Jpeg, 120, 160, 100, 100)),
                  Result.ImageRefused, "rgb.jpg");
            Fails("a page of a one-page file past its end", () => document.AddFile(jpeg, 3), Result.ImageRefused);
            document.AddFile(jpeg);
            Check(document.PageCount == 1, "the failed pages are not in the document");
            document.Close();
            Fails("a page after the close", () => document.AddFile(jpeg), Result.Closed, "kept.pdf");
            Fails("a second close", () => document.Close(), Result.Closed);
        }
        Check(File.Exists(kept), "the document of the failed pages is made");

        // The thread's failure and the document's are the same.
        using (var document = PellucidDocument.Create(Path.Combine(folder, "same.pdf")))
        {
            byte[] message = new byte[1024];
            try { document.AddFile(Path.Combine(folder, "gone.png")); } catch (PellucidException) { }
            int code = Native.PellucidLastError(message, message.Length);
            string text = Encoding.UTF8.GetString(message, 0, Array.IndexOf(message, (byte)0));
            Check(code == (int)Result.OpenFile && text.Contains("gone.png"),
                  "PellucidLastError gives the thread the document's failure: " + code + " (" + text + ")");
        }
        Check(!File.Exists(Path.Combine(folder, "same.pdf")), "a document with no page, disposed, is not made");

        string nowhere = Path.Combine(folder, "no-such-folder", "a.pdf");
        Fails("a document in a missing folder", () => PellucidDocument.Create(nowhere).Dispose(), Result.OpenFile,
              "no-such-folder");
        Fails("a document over an existing file", () => PellucidDocument.Create(kept).Dispose(), Result.Exists);
        var replaced = PellucidDocument.Create(kept, new CreateSettings { Flags = CreateFlags.Replace });
        replaced.Dispose();
        Check(File.Exists(kept), "a replacing document disposed without a close leaves the old file");
        Fails("the 13th month", () => PellucidDocument.Create(Path.Combine(folder, "date.pdf"),
              new CreateSettings { Date = new DocumentDate { Year = 2024, Month = 13, Day = 1 } }).Dispose(),
              Result.BadDate);
        Fails("mode 4 without a profile", () => PellucidDocument.Create(Path.Combine(folder, "pdfa.pdf"),
              new CreateSettings { Mode = Mode.Pdfa }).Dispose(), Result.BadOptions, "profile");
        Fails("a null path", () => PellucidDocument.Create(null).Dispose(), Result.NullPath);
        string text2 = Path.Combine(folder, "text.pdf");
        File.WriteAllText(text2, "not a pdf at all");
        Fails("an append to a text file", () => PellucidDocument.Append(text2).Dispose(), Result.NotPdf);
        Fails("an append to a missing file", () => PellucidDocument.Append(Path.Combine(folder, "none.pdf")).Dispose(),
              Result.OpenFile, "none.pdf");
        using (var document = PellucidDocument.Create(Path.Combine(folder, "empty.pdf")))
            Fails("a close with no page", () => document.Close(), Result.NothingAppended);
        using (var document = PellucidDocument.Create(Path.Combine(folder, "cancelled.pdf")))
        {
            document.AddFile(jpeg);
            document.Cancel();
            Fails("a page after a cancel", () => document.AddFile(jpeg), Result.Cancelled);
            Fails("a close after a cancel", () => document.Close(), Result.Cancelled);
        }
        var late = PellucidDocument.Create(Path.Combine(folder, "late.pdf"));
        late.Dispose();
        late.Cancel();  // after the dispose: nothing to do, no exception
        try
        {
            late.AddFile(jpeg);
            Check(false, "a page after the dispose: no exception");
        }
        catch (ObjectDisposedException)
        {
            Check(true, "a page after the dispose throws ObjectDisposedException");
        }
        foreach (var name in new[] { "empty.pdf", "cancelled.pdf", "late.pdf", "date.pdf", "pdfa.pdf" })
            Check(!File.Exists(Path.Combine(folder, name)), name + ": nothing at the name");
        Check(Directory.GetFiles(folder, ".pellucid-*").Length == 0, "no temporary file is left by the failures");
    }

    // A document made on another thread and never disposed, left to the
    // finalizer.
    static void Forget(string path, string jpeg)
    {
        var thread = new Thread(() => {
            var document = PellucidDocument.Create(path);
            document.AddFile(jpeg);
        });
        thread.Start();
        thread.Join();
    }

    static void Abandoned(string output)
    {
        string jpeg = Path.Combine(fixtures, "rgb.jpg");

        string folder = Path.Combine(output, "disposed");
        Directory.CreateDirectory(folder);
        string path = Path.Combine(folder, "disposed.pdf");
        using (var document = PellucidDocument.Create(path))
        {
            document.AddFile(jpeg);
            Check(Directory.GetFiles(folder, ".pellucid-*").Length == 1 && !File.Exists(path),
                  "an open document is written beside its name");
        }
        Check(Empty(folder), "a document disposed without a close leaves nothing at its name, nor beside it");

        folder = Path.Combine(output, "forgotten");
        Directory.CreateDirectory(folder);
        path = Path.Combine(folder, "forgotten.pdf");
        Forget(path, jpeg);
        for (int i = 0; i < 50 && !Empty(folder); i++)
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
            if (!Empty(folder)) Thread.Sleep(20);
        }
        Check(Empty(folder), "a document forgotten without a close is abandoned by the finalizer: nothing is left");

        // An append disposed without a close: the file as it was.
        folder = Path.Combine(output, "append");
        Directory.CreateDirectory(folder);
        path = Path.Combine(folder, "Grüße 𝄞.pdf");
        using (var document = PellucidDocument.Create(path, new CreateSettings { Date = When }))
        {
            document.AddFile(jpeg);
            document.Close();
        }
        Check(Directory.GetFiles(folder).Select(Path.GetFileName).SequenceEqual(new[] { "Grüße 𝄞.pdf" }),
              "a UTF-16 name with a surrogate pair reaches the file system as it is");
        byte[] before = File.ReadAllBytes(path);
        using (var document = PellucidDocument.Append(path))
        {
            Check(document.PageCount == 1, "the append finds the page");
            document.AddFile(jpeg);
            Check(document.PageCount == 2, "and counts the new one");
            Fails("an append held by another", () => PellucidDocument.Append(path).Dispose(), Result.OpenFile);
        }
        Check(File.ReadAllBytes(path).SequenceEqual(before), "an append disposed without a close leaves the file as it was");
    }

    // Every result code of the header, by its name in Result.
    static void CodeNames(string header)
    {
        var defined = new Dictionary<string, int>();
        foreach (Match m in Regex.Matches(File.ReadAllText(header),
                                          @"#define PELLUCID_(E_\w+|FAILED|OK|APPEND_FAST|APPEND_FIRMWARE)\s+(\d+)"))
        {
            string name = string.Concat(Regex.Replace(m.Groups[1].Value, "^E_", "").Split('_')
                                        .Select(w => w.Substring(0, 1) + w.Substring(1).ToLowerInvariant()));
            defined[name] = int.Parse(m.Groups[2].Value);
            // The library names each code as the header does (1 as PELLUCID_OK), with a text of its own.
            int value = int.Parse(m.Groups[2].Value);
            string expected = m.Groups[1].Value == "APPEND_FAST" ? "PELLUCID_OK" : "PELLUCID_" + m.Groups[1].Value;
            string text = Native.PellucidResultText(value);
            Check(Native.PellucidResultName(value) == expected && !string.IsNullOrEmpty(text) &&
                  text != Native.PellucidResultText(29),
                  "the library names " + value + " " + expected + " (it says " + Native.PellucidResultName(value) +
                  ", \"" + text + "\")");
        }
        Check(Native.PellucidResultName(29) == null && Native.PellucidResultName(-1) == null &&
              Native.PellucidResultText(29) == "an unknown result code",
              "a code the header does not define has no name and the unknown text");
        var declared = Enum.GetNames(typeof(Result)).ToDictionary(n => n, n => (int)Enum.Parse(typeof(Result), n));
        var missing = defined.Where(d => !declared.ContainsKey(d.Key) || declared[d.Key] != d.Value).Select(d => d.Key);
        var extra = declared.Where(d => !defined.ContainsKey(d.Key)).Select(d => d.Key);
        Check(defined.Count > 60 && !missing.Any() && !extra.Any(),
              "Result names the header's " + defined.Count + " codes; differing: [" + string.Join(", ", missing) +
              "], not in the header: [" + string.Join(", ", extra) + "]");
    }

    // Each line: a record's C# name, its C size, then field=offset pairs.
    static void Layout(string layout)
    {
        foreach (var line in File.ReadAllLines(layout))
        {
            var words = line.Split(' ');
            var type = typeof(PellucidDocument).Assembly.GetType("Pellucid." + words[0], true);
            var wrong = new List<string>();
            if (Marshal.SizeOf(type) != int.Parse(words[1])) wrong.Add("size " + Marshal.SizeOf(type) + " for " + words[1]);
            foreach (var pair in words.Skip(2))
            {
                var field = pair.Split('=');
                int offset = Marshal.OffsetOf(type, field[0]).ToInt32();
                if (offset != int.Parse(field[1])) wrong.Add(field[0] + " at " + offset + " for " + field[1]);
            }
            Check(wrong.Count == 0, words[0] + " is laid out as the C compiler lays it out" +
                                   (wrong.Count == 0 ? "" : ": " + string.Join(", ", wrong)));
        }
    }

    static int Main(string[] args)
    {
        string section = args[0];
        fixtures = args[1];
        string header = args[2], layout = args[3], output = args[4];
        profile = args.Length > 5 ? File.ReadAllBytes(args[5]) : null;
        if (section == "documents")
        {
            CodeNames(header);
            Layout(layout);
            var clock = System.Diagnostics.Stopwatch.StartNew();
            Concurrent(output, profile != null);
            Console.WriteLine("the documents took " + clock.ElapsedMilliseconds + " ms");
            Abandoned(output);
        }
        else
        {
            Failures(output);
        }
        return failures == 0 ? 0 : 1;
    }
}
