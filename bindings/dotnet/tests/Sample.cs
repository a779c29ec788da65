// SPDX-License-Identifier: Apache-2.0
// Calls every kind of declaration of Pellucid.cs against the library: the
// version, a new document with a date, an append through a UTF-16 path, the
// page order through a UTF-16 path, and a refusal's code.
//   mono sample.exe EXPECTED-VERSION FIXTURES OUT-FOLDER
using System;
using System.IO;
using Pellucid;

static class Sample
{
    static int failures = 0;

    static void Check(bool ok, string what)
    {
        Console.WriteLine((ok ? "ok   " : "FAIL ") + what);
        if (!ok) failures++;
    }

    static int Main(string[] args)
    {
        string version = args[0], fixtures = args[1], folder = args[2];
        Check(Native.PellucidVersion() == version, "PellucidVersion() is " + Native.PellucidVersion());

        var rgb = new ImageInfo(ImageKind.Jpeg, 240, 320, 100, 100);
        var gray = new ImageInfo(ImageKind.Jpeg, 240, 320, 150, 150);
        string path = Path.Combine(folder, "Grüße.pdf");
        var date = new DocumentDate { Year = 2024, Month = 3, Day = 1, Hour = 10, Minute = 20, Second = 30,
                                      UtcOffsetSeconds = 3600 };
        Check(Native.PellucidOpenOverWriteW(path, 1) == 1, "PellucidOpenOverWriteW");
        Check(Native.PellucidSetupId((int)Mode.Plain, null, ref date, (int)Creator.Default) == 1, "PellucidSetupId");
        Check(Native.PellucidFileWrite(Path.Combine(fixtures, "rgb.jpg"), ref rgb) == 1, "PellucidFileWrite");
        Check(Native.PellucidClose() == 1, "PellucidClose");

        int pages;
        int route = Native.PellucidAppendWriteOpenW(path, out pages);
        Check(route == (int)Result.AppendFast && pages == 1, "PellucidAppendWriteOpenW: route " + route + ", " + pages + " page");
        Check(Native.PellucidFileAppendWrite(Path.Combine(fixtures, "gray.jpg"), ref gray) == 1, "PellucidFileAppendWrite");
        Check(Native.PellucidAppendClose(0) == 1, "PellucidAppendClose(0)");

        var order = new int[2];
        int answer = Native.PellucidGetPageOrderToBinaryOrder(path, 2, order);
        Check(answer == 1 && order[0] == 1 && order[1] == 0,
              "PellucidGetPageOrderToBinaryOrder: " + answer + ", [" + string.Join(", ", order) + "]");

        string text = Path.Combine(folder, "not-a.pdf");
        File.WriteAllText(text, "not a pdf at all");
        Check(Native.PellucidAppendWriteOpen(text, out pages) == (int)Result.NotPdf, "PellucidAppendWriteOpen refuses a text file");

        Check(Native.PellucidOpen(path) == 0 && Native.PellucidClose() == 0, "PellucidOpen refuses an existing file");
        return failures == 0 ? 0 : 1;
    }
}
