// SPDX-License-Identifier: Apache-2.0
// P/Invoke declarations of Pellucid.dll (pellucid.h) for C# and the other
// .NET languages. Every function is __stdcall on 32-bit Windows, hence
// CallingConvention.StdCall; elsewhere (libpellucid.so.0 under Mono or .NET
// on Linux) there is one C calling convention and the attribute changes
// nothing, so the same declarations serve both. The process must be 32-bit
// (x86) to load the 32-bit Pellucid.dll on Windows.
//
// Narrow paths are LPStr (the ANSI code page on Windows, UTF-8 on Linux);
// the W functions take LPWStr, UTF-16 on every platform, as PellucidWChar
// is. Results are the PELLUCID_* codes of pellucid.h (Result below); the
// native functions answer 1 or 0.
using System;
using System.Runtime.InteropServices;

namespace Pellucid
{
    /// <summary>One page image: kind, pixel size, resolutions in pixels per inch.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct ImageInfo
    {
        public int Kind;         // ImageKind
        public int Width;
        public int Height;
        public int XResolution;
        public int YResolution;

        public ImageInfo(ImageKind kind, int width, int height, int xResolution, int yResolution)
        {
            Kind = (int)kind; Width = width; Height = height; XResolution = xResolution; YResolution = yResolution;
        }
    }

    /// <summary>The document date; UtcOffsetSeconds is positive east of Greenwich.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct DocumentDate
    {
        public int Year, Month, Day, Hour, Minute, Second, UtcOffsetSeconds;
    }

    /// <summary>Mode 4's colour profile; Data must stay valid until PellucidClose.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct ColorProfileInfo
    {
        public int ColorKind;    // 2: three components; otherwise one
        public uint Size;
        public IntPtr Data;
    }

    public enum ImageKind { Jpeg = 1, Fax = 2 }

    /// <summary>What one page of an image file is (PellucidProbeImageFile).</summary>
    [StructLayout(LayoutKind.Sequential, CharSet = CharSet.Ansi)]
    public struct ImageFacts
    {
        public int Kind;         // FileKind
        public int PageCount;
        public int Width, Height;
        public int XResolutionCenti, YResolutionCenti;  // hundredths of a pixel per inch; 0: none
        public int Orientation;  // 1-8
        public int Writable;     // 1: PellucidImageFileWrite takes it
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 160)] public string Description;
        [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 160)] public string Action;
    }

    /// <summary>Page size (hundredths of a point, 0 and 0: the image's own), fit, border, rotation.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct PageOptions
    {
        public int PageWidth, PageHeight, Fit, Border, Rotate, ResolutionCenti, ForceResolution;
    }

    /// <summary>Document texts for PellucidSetupDocument (UTF-8 on the C side; null for none).</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct DocumentInfo
    {
        [MarshalAs(UnmanagedType.LPUTF8Str)] public string Title;
        [MarshalAs(UnmanagedType.LPUTF8Str)] public string Author;
        [MarshalAs(UnmanagedType.LPUTF8Str)] public string Subject;
        [MarshalAs(UnmanagedType.LPUTF8Str)] public string Keywords;
    }

    public enum FileKind { Unknown = 0, Jpeg = 1, Tiff = 2, Png = 3, Pnm = 4 }

    public enum Fit { Into = 0, Fill = 1, Exact = 2, Shrink = 3, Enlarge = 4 }

    public enum Mode { Plain = 0, Encrypted = 1, HighCompression = 2, Secure = 3, Pdfa = 4 }

    public enum Creator { Default = 1, SymbolScan = 2 }

    /// <summary>The result codes of pellucid.h.</summary>
    public enum Result
    {
        Failed = 0, Ok = 1,
        AppendFast = 1, AppendFirmware = 34,
        NullPath = 2, NotOpen = 3, OpenFile = 4, Busy = 5, NullOut = 6, TooShort = 7, NotPdf = 8,
        NoEof = 9, NoStartxref = 10, NoTrailer = 11, NoSize = 12, InfoNotInXref = 13,
        PagesNotInXref = 14, InfoTexts = 15, Kids = 16, NoMemory = 17, Read = 18,
        NothingAppended = 19, WritePages = 20, WriteInfo = 21, WriteXref = 22, WriteTrailer = 23,
        WriteImage = 24, WriteContent = 25, WritePage = 26, BadPage = 27, CountMismatch = 28,
        NoInfoKey = 30, NoRoot = 31, NoPagesKey = 32, CatalogNotFound = 33, Encrypted = 35, TooLarge = 36,
        ImageRefused = 40, BadOptions = 41, Mode = 42,
        BadPassword = 43, EncryptionUnsupported = 44, NullPassword = 45,
    }

    public static class Native
    {
        // Pellucid.dll on Windows; under Mono a <dllmap> maps it to
        // libpellucid.so.0 (see the README).
        public const string Library = "Pellucid.dll";
        const CallingConvention Call = CallingConvention.StdCall;

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, CharSet = CharSet.Ansi)]
        public static extern int PellucidOpen([MarshalAs(UnmanagedType.LPStr)] string path);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, CharSet = CharSet.Ansi)]
        public static extern int PellucidOpenOverWrite([MarshalAs(UnmanagedType.LPStr)] string path, int overwrite);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, CharSet = CharSet.Unicode)]
        public static extern int PellucidOpenOverWriteW([MarshalAs(UnmanagedType.LPWStr)] string path, int overwrite);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, CharSet = CharSet.Ansi)]
        public static extern int PellucidSetup(int type, [MarshalAs(UnmanagedType.LPStr)] string data);

        /// <param name="date">null for now (ref-less overload below takes IntPtr.Zero)</param>
        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, CharSet = CharSet.Ansi)]
        public static extern int PellucidSetupId(int type, [MarshalAs(UnmanagedType.LPStr)] string data,
                                                 ref DocumentDate date, int creatorKind);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, CharSet = CharSet.Ansi,
                   EntryPoint = "PellucidSetupId")]
        public static extern int PellucidSetupIdNow(int type, [MarshalAs(UnmanagedType.LPStr)] string data,
                                                    IntPtr noDate, int creatorKind);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        public static extern int PellucidSetColorProfile(ref ColorProfileInfo profile);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, CharSet = CharSet.Ansi)]
        public static extern int PellucidFileWrite([MarshalAs(UnmanagedType.LPStr)] string path, ref ImageInfo info);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        public static extern int PellucidClose();

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, CharSet = CharSet.Ansi)]
        public static extern int PellucidAppendWriteOpen([MarshalAs(UnmanagedType.LPStr)] string path, out int pageCount);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, CharSet = CharSet.Unicode)]
        public static extern int PellucidAppendWriteOpenW([MarshalAs(UnmanagedType.LPWStr)] string path, out int pageCount);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, CharSet = CharSet.Ansi)]
        public static extern int PellucidAppendWriteOpenWithPassword([MarshalAs(UnmanagedType.LPStr)] string path,
            [MarshalAs(UnmanagedType.LPStr)] string password, out int pageCount);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        public static extern int PellucidMemoryWrite(byte[] data, uint size, ref ImageInfo info);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        public static extern int PellucidMemoryAppendWrite(byte[] data, uint size, ref ImageInfo info);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        public static extern int PellucidMemoryAppendWriteForKestrelFirmRoute(byte[] data, uint size, ref ImageInfo info);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, CharSet = CharSet.Ansi)]
        public static extern int PellucidFileAppendWrite([MarshalAs(UnmanagedType.LPStr)] string path, ref ImageInfo info);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, CharSet = CharSet.Ansi)]
        public static extern int PellucidFileAppendWriteForKestrelFirmRoute([MarshalAs(UnmanagedType.LPStr)] string path,
                                                                           ref ImageInfo info);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        public static extern int PellucidAppendClose(int position);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        public static extern int PellucidAppendCloseForKestrelFirmRoute(int position);

        /// <param name="cancel">null, or a pinned flag the caller may set to non-zero to abandon the append</param>
        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        public static extern int PellucidAppendCommit(int position, IntPtr cancel);

        /// <param name="order">count entries, written wholly on success</param>
        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, CharSet = CharSet.Unicode)]
        public static extern int PellucidGetPageOrderToBinaryOrder([MarshalAs(UnmanagedType.LPWStr)] string path,
                                                                   int count, [Out] int[] order);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, CharSet = CharSet.Ansi)]
        public static extern int PellucidProbeImageFile([MarshalAs(UnmanagedType.LPStr)] string path, int page,
                                                        out ImageFacts facts);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, CharSet = CharSet.Ansi)]
        public static extern int PellucidSetupDocument(int type, [MarshalAs(UnmanagedType.LPStr)] string password,
                                                       ref DocumentDate date, ref DocumentInfo info);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, CharSet = CharSet.Ansi)]
        public static extern int PellucidImageFileWrite([MarshalAs(UnmanagedType.LPStr)] string path, int page,
                                                        ref PageOptions options);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, CharSet = CharSet.Ansi)]
        public static extern int PellucidImageFileAppendWrite([MarshalAs(UnmanagedType.LPStr)] string path, int page,
                                                              ref PageOptions options);
        /// <param name="order">count entries, written wholly on success</param>
        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, CharSet = CharSet.Unicode)]
        public static extern int PellucidGetPageOrderReadOnly([MarshalAs(UnmanagedType.LPWStr)] string path,
                                                              int count, [Out] int[] order);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, CharSet = CharSet.Unicode)]
        public static extern int PellucidGetPageCount([MarshalAs(UnmanagedType.LPWStr)] string path, out int count);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, CharSet = CharSet.Unicode)]
        public static extern int PellucidFindCompleteLength([MarshalAs(UnmanagedType.LPWStr)] string path, out long length);

        /// <param name="password">the user or owner password of an encrypted file, or null</param>
        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        public static extern int PellucidGetPageCountWithPassword([MarshalAs(UnmanagedType.LPWStr)] string path,
                                                                  [MarshalAs(UnmanagedType.LPStr)] string password,
                                                                  out int count);

        /// <param name="order">count entries, written wholly on success</param>
        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        public static extern int PellucidGetPageOrderWithPassword([MarshalAs(UnmanagedType.LPWStr)] string path,
                                                                  [MarshalAs(UnmanagedType.LPStr)] string password,
                                                                  int count, [Out] int[] order);

        // A thread-local string the library owns: read it, never free it.
        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, EntryPoint = "PellucidLastErrorMessage")]
        static extern IntPtr PellucidLastErrorMessagePointer();

        /// <summary>Why the calling thread's last failed call failed (English).</summary>
        public static string PellucidLastErrorMessage()
        {
            return Marshal.PtrToStringAnsi(PellucidLastErrorMessagePointer());
        }

        // A static string the library owns: read it, never free it.
        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, EntryPoint = "PellucidVersion")]
        static extern IntPtr PellucidVersionPointer();

        /// <summary>The version of the loaded library, such as "0.1.0".</summary>
        public static string PellucidVersion()
        {
            return Marshal.PtrToStringAnsi(PellucidVersionPointer());
        }
    }
}
