// SPDX-License-Identifier: Apache-2.0
// P/Invoke declarations of Pellucid.dll (pellucid.h) for C# and the other
// .NET languages. Every function is __stdcall on 32-bit Windows, hence
// CallingConvention.StdCall; elsewhere (libpellucid.so.0 under Mono or .NET
// on Linux) there is one C calling convention and the attribute changes
// nothing, so the same declarations serve both. The process must be 32-bit
// (x86) to load the 32-bit Pellucid.dll on Windows.
//
// Narrow paths are LPStr (the ANSI code page on Windows, UTF-8 on Linux);
// the W functions take LPWStr, UTF-16 on every platform (Mono and .NET
// alike, where wchar_t is not), as PellucidWChar is. Results are the
// PELLUCID_* codes of pellucid.h (Result below); the native functions
// answer 1 or 0.
//
// On the document handles, PellucidDocument (at the end) owns one document
// through a SafeHandle, so that one never closed is still freed, and so
// abandoned, by the finalizer; its failures throw PellucidException with the
// library's code and message.
using System;
using System.Runtime.InteropServices;
using System.Text;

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

    // The option records of the document functions begin with their own
    // size: New() sets it to this binding's version of the record, which the
    // library takes whatever version it is. A record of zeros (but for the
    // size) asks for every default. Pointer fields point to unmanaged
    // memory the caller keeps valid for the call (PellucidDocument does this).

    /// <summary>What PellucidDocumentCreate makes.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct CreateOptions
    {
        public uint Size;
        public int Flags;        // CreateFlags
        public int Mode;         // Mode
        [MarshalAs(UnmanagedType.LPStr)] public string Password;  // modes 1 and 3, or null
        public IntPtr Date;      // const DocumentDate*, modes 0 and 4; IntPtr.Zero: the local time now
        public DocumentInfo Info;  // mode 0: the document's texts
        public IntPtr Profile;   // const ColorProfileInfo*, mode 4 (required); otherwise IntPtr.Zero
        public int CreatorKind;  // mode 0: 0, or a PellucidSetupId creator kind for its dictionary

        public static CreateOptions New()
        {
            return new CreateOptions { Size = (uint)Marshal.SizeOf(typeof(CreateOptions)) };
        }
    }

    /// <summary>What PellucidDocumentAppend opens.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct AppendOptions
    {
        public uint Size;
        public int Flags;        // 0
        [MarshalAs(UnmanagedType.LPStr)] public string Password;  // an encrypted file's password, or null
        public IntPtr Date;      // const DocumentDate*: the update's modification date; IntPtr.Zero: now

        public static AppendOptions New()
        {
            return new AppendOptions { Size = (uint)Marshal.SizeOf(typeof(AppendOptions)) };
        }
    }

    /// <summary>One page for PellucidDocumentAddFile and PellucidDocumentAddMemory.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct AddOptions
    {
        public uint Size;
        public int Page;         // the page of a multi-page file, from 0
        public IntPtr Described; // const ImageInfo*: IntPtr.Zero reads the image's facts from it
        public PageOptions Placement;

        public static AddOptions New()
        {
            return new AddOptions { Size = (uint)Marshal.SizeOf(typeof(AddOptions)) };
        }
    }

    /// <summary>How PellucidDocumentClose ends a document.</summary>
    [StructLayout(LayoutKind.Sequential)]
    public struct CloseOptions
    {
        public uint Size;
        public int Flags;        // CloseFlags
        public int Position;     // with CloseFlags.AtPosition: 0 to the file's page count

        public static CloseOptions New()
        {
            return new CloseOptions { Size = (uint)Marshal.SizeOf(typeof(CloseOptions)) };
        }
    }

    [Flags]
    public enum CreateFlags { None = 0, Replace = 1, InPlace = 2 }

    [Flags]
    public enum CloseFlags { None = 0, AtPosition = 1 }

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
        BadPassword = 43, EncryptionUnsupported = 44, NullPassword = 45, Cancelled = 46, Flush = 47,
        BadXref = 50, XrefLoop = 51, BadObject = 52, BadStream = 53, UnsupportedFilter = 54, PageTreeLoop = 55,
        PageCount = 56, TooDeep = 57, BadText = 58,
        BadDate = 59, Engine = 60, NullDocument = 61, Closed = 62, Exists = 63, Publish = 64, CallOrder = 65,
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

        // Static strings the library owns, from its one table of result
        // codes: read them, never free them.
        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, EntryPoint = "PellucidResultText")]
        static extern IntPtr PellucidResultTextPointer(int code);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, EntryPoint = "PellucidResultName")]
        static extern IntPtr PellucidResultNamePointer(int code);

        /// <summary>The library's short English text for a result code ("an unknown result code" for a
        /// code pellucid.h does not define).</summary>
        public static string PellucidResultText(int code)
        {
            return Marshal.PtrToStringAnsi(PellucidResultTextPointer(code));
        }

        /// <summary>The name pellucid.h gives a result code ("PELLUCID_E_NOT_PDF"; 1 is "PELLUCID_OK"), or
        /// null for a code it does not define.</summary>
        public static string PellucidResultName(int code)
        {
            IntPtr name = PellucidResultNamePointer(code);
            return name == IntPtr.Zero ? null : Marshal.PtrToStringAnsi(name);
        }

        /// <summary>The code of the calling thread's last failed call and its message (UTF-8, cut to size - 1
        /// bytes, NUL-terminated); 0 on a thread that never failed. Message may be null when size is 0.</summary>
        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        public static extern int PellucidLastError([Out] byte[] message, int size);

        // The document functions. Each answers Result.Ok or the code of the
        // cause; a failure leaves its code and message on the document and
        // on the calling thread. A failed create or append leaves the handle
        // invalid.
        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        public static extern int PellucidDocumentCreate([MarshalAs(UnmanagedType.LPStr)] string path,
                                                        [In] ref CreateOptions options, out DocumentHandle document);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        public static extern int PellucidDocumentCreateW([MarshalAs(UnmanagedType.LPWStr)] string path,
                                                         [In] ref CreateOptions options, out DocumentHandle document);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        public static extern int PellucidDocumentAppend([MarshalAs(UnmanagedType.LPStr)] string path,
                                                        [In] ref AppendOptions options, out DocumentHandle document);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        public static extern int PellucidDocumentAppendW([MarshalAs(UnmanagedType.LPWStr)] string path,
                                                         [In] ref AppendOptions options, out DocumentHandle document);

        /// <param name="path">narrow: the ANSI code page on Windows, UTF-8 on Linux</param>
        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        public static extern int PellucidDocumentAddFile(DocumentHandle document,
                                                         [MarshalAs(UnmanagedType.LPStr)] string path,
                                                         [In] ref AddOptions options);

        /// <param name="data">read during the call only</param>
        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        public static extern int PellucidDocumentAddMemory(DocumentHandle document, byte[] data, uint size,
                                                           [In] ref AddOptions options);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        public static extern int PellucidDocumentPageCount(DocumentHandle document, out int count);

        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        public static extern int PellucidDocumentClose(DocumentHandle document, [In] ref CloseOptions options);

        /// <summary>May be called from any thread, also while another is in a call on the document.</summary>
        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        public static extern void PellucidDocumentCancel(DocumentHandle document);

        // Called by DocumentHandle alone, as it is released.
        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        internal static extern void PellucidDocumentFree(IntPtr document);

        /// <summary>The code and message of the document's last failed call, as PellucidLastError.</summary>
        [DllImport(Library, CallingConvention = Call, ExactSpelling = true)]
        public static extern int PellucidDocumentLastError(DocumentHandle document, [Out] byte[] message, int size);

        // A static string the library owns: read it, never free it.
        [DllImport(Library, CallingConvention = Call, ExactSpelling = true, EntryPoint = "PellucidVersion")]
        static extern IntPtr PellucidVersionPointer();

        /// <summary>The version of the loaded library, such as "0.1.0".</summary>
        public static string PellucidVersion()
        {
            return Marshal.PtrToStringAnsi(PellucidVersionPointer());
        }
    }

    /// <summary>A PellucidDocument* of the library, released (PellucidDocumentFree) by Dispose or, for one
    /// that was forgotten, by the finalizer: a document that was not closed is then abandoned, with nothing
    /// left at its name (an append's file as it was).</summary>
    public sealed class DocumentHandle : SafeHandle
    {
        // Unmanaged memory the library reads until the document is freed
        // (mode 4's colour profile), released after it.
        IntPtr kept = IntPtr.Zero;

        public DocumentHandle() : base(IntPtr.Zero, true) { }

        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }

        internal void Keep(IntPtr memory) { kept = memory; }

        protected override bool ReleaseHandle()
        {
            Native.PellucidDocumentFree(handle);
            if (kept != IntPtr.Zero) Marshal.FreeHGlobal(kept);
            kept = IntPtr.Zero;
            return true;
        }
    }

    /// <summary>A call of the library failed: Code is the cause (a PELLUCID_E_* code), Message the library's
    /// own words for it, Function the call that failed.</summary>
    public sealed class PellucidException : Exception
    {
        public PellucidException(string function, Result code, string message)
            : base(string.IsNullOrEmpty(message) ? function + " answered " + (int)code : message)
        {
            Function = function;
            Code = code;
        }

        public Result Code { get; private set; }
        public string Function { get; private set; }
        /// <summary>The code's name in pellucid.h ("PELLUCID_E_NOT_PDF"), as the library gives it.</summary>
        public string CodeName { get { return Native.PellucidResultName((int)Code); } }
    }

    /// <summary>How PellucidDocument.Create sets up a new document; the defaults make a plain one
    /// dated now, written beside its name and moved into place at the close.</summary>
    public sealed class CreateSettings
    {
        public Mode Mode { get; set; }
        public CreateFlags Flags { get; set; }
        public string Password { get; set; }       // modes 1 and 3
        public DocumentDate? Date { get; set; }    // modes 0 and 4; null: the local time now
        public DocumentInfo Info { get; set; }     // mode 0
        public byte[] Profile { get; set; }        // mode 4: the output colour profile (required)
        public int ProfileColorKind { get; set; }  // 2: three components; otherwise one

        public CreateSettings() { Mode = Mode.Plain; ProfileColorKind = 2; }
    }

    /// <summary>One PDF being made, or being appended to, on the library's document handles. Any
    /// number may be open at once, on any threads; each is used by one thread at a time, but for
    /// Cancel. Every failure throws a PellucidException naming the cause.
    /// Make it, add pages, Close it, and Dispose it always: a document disposed (or finalized)
    /// without a close is abandoned, with nothing left at its name.</summary>
    public sealed class PellucidDocument : IDisposable
    {
        // The library's messages fit in 1,024 bytes.
        const int MessageBytes = 2048;

        readonly DocumentHandle handle;

        PellucidDocument(DocumentHandle handle, string path)
        {
            this.handle = handle;
            Path = path;
        }

        /// <summary>The path the document was made or opened with.</summary>
        public string Path { get; private set; }

        /// <summary>Starts a new document at path (UTF-16, any name the system takes).</summary>
        public static PellucidDocument Create(string path, CreateSettings settings = null)
        {
            settings = settings ?? new CreateSettings();
            var options = CreateOptions.New();
            options.Flags = (int)settings.Flags;
            options.Mode = (int)settings.Mode;
            options.Password = settings.Password;
            options.Info = settings.Info;
            IntPtr date = IntPtr.Zero, profile = IntPtr.Zero;
            try
            {
                if (settings.Date.HasValue) options.Date = date = Unmanaged(settings.Date.Value);
                if (settings.Profile != null)
                    options.Profile = profile = UnmanagedProfile(settings.Profile, settings.ProfileColorKind);
                DocumentHandle handle;
                int answer = Native.PellucidDocumentCreateW(path, ref options, out handle);
                if (answer != (int)Result.Ok)
                {
                    handle.Dispose();
                    throw ThreadFailure("PellucidDocumentCreateW", answer);
                }
                handle.Keep(profile);  // read by the engine until the document is freed
                profile = IntPtr.Zero;
                return new PellucidDocument(handle, path);
            }
            finally
            {
                if (date != IntPtr.Zero) Marshal.FreeHGlobal(date);
                if (profile != IntPtr.Zero) Marshal.FreeHGlobal(profile);
            }
        }

        /// <summary>Opens the existing PDF at path (UTF-16) for pages to be added by an incremental
        /// update; it is held, without sharing, until the close or the dispose.</summary>
        public static PellucidDocument Append(string path, string password = null, DocumentDate? date = null)
        {
            var options = AppendOptions.New();
            options.Password = password;
            IntPtr unmanagedDate = IntPtr.Zero;
            try
            {
                if (date.HasValue) options.Date = unmanagedDate = Unmanaged(date.Value);
                DocumentHandle handle;
                int answer = Native.PellucidDocumentAppendW(path, ref options, out handle);
                if (answer != (int)Result.Ok)
                {
                    handle.Dispose();
                    throw ThreadFailure("PellucidDocumentAppendW", answer);
                }
                return new PellucidDocument(handle, path);
            }
            finally
            {
                if (unmanagedDate != IntPtr.Zero) Marshal.FreeHGlobal(unmanagedDate);
            }
        }

        /// <summary>Adds page (from 0) of the image file at path, of any kind the library reads, placed
        /// as placement says (all zero: the image's own size). The path is narrow: on Windows it must be
        /// in the ANSI code page.</summary>
        public void AddFile(string path, int page = 0, PageOptions placement = default(PageOptions))
        {
            var options = AddOptions.New();
            options.Page = page;
            options.Placement = placement;
            Check(Native.PellucidDocumentAddFile(handle, path, ref options), "PellucidDocumentAddFile");
        }

        /// <summary>Adds the JPEG or fax TIFF at path as described, copied as it is.</summary>
        public void AddFile(string path, ImageInfo described)
        {
            var options = AddOptions.New();
            options.Described = Unmanaged(described);
            try
            {
                Check(Native.PellucidDocumentAddFile(handle, path, ref options), "PellucidDocumentAddFile");
            }
            finally
            {
                Marshal.FreeHGlobal(options.Described);
            }
        }

        /// <summary>Adds the JPEG or fax TIFF held in data as described; data is read during the call only.</summary>
        public void AddMemory(byte[] data, ImageInfo described)
        {
            var options = AddOptions.New();
            options.Described = Unmanaged(described);
            try
            {
                uint size = data == null ? 0u : (uint)data.Length;
                Check(Native.PellucidDocumentAddMemory(handle, data, size, ref options), "PellucidDocumentAddMemory");
            }
            finally
            {
                Marshal.FreeHGlobal(options.Described);
            }
        }

        /// <summary>The pages the document has: an append's file's and those added.</summary>
        public int PageCount
        {
            get
            {
                int count;
                Check(Native.PellucidDocumentPageCount(handle, out count), "PellucidDocumentPageCount");
                return count;
            }
        }

        /// <summary>Finishes the document: a new one is put on disk and moved to its name, an append's
        /// update (after the last page) written and put on disk. On a failure nothing is left at the
        /// name (an append's file is as it was).</summary>
        public void Close()
        {
            var options = CloseOptions.New();
            Check(Native.PellucidDocumentClose(handle, ref options), "PellucidDocumentClose");
        }

        /// <summary>Finishes an append with the new pages before the page at position (0 to the file's
        /// page count).</summary>
        public void Close(int position)
        {
            var options = CloseOptions.New();
            options.Flags = (int)CloseFlags.AtPosition;
            options.Position = position;
            Check(Native.PellucidDocumentClose(handle, ref options), "PellucidDocumentClose");
        }

        /// <summary>Abandons the document: the call running on it (from another thread) and every later
        /// one fail as Result.Cancelled. Any thread may call it, at any time, also after Dispose.</summary>
        public void Cancel()
        {
            try
            {
                if (!handle.IsClosed) Native.PellucidDocumentCancel(handle);
            }
            catch (ObjectDisposedException)
            {
                // Disposed meanwhile: it is abandoned already.
            }
        }

        /// <summary>Frees the document; one not closed is abandoned first.</summary>
        public void Dispose()
        {
            handle.Dispose();
        }

        void Check(int answer, string function)
        {
            if (answer == (int)Result.Ok) return;
            var message = new byte[MessageBytes];
            int code = Native.PellucidDocumentLastError(handle, message, message.Length);
            throw new PellucidException(function, (Result)(code != 0 ? code : answer), Text(message));
        }

        // Read on the failing call's thread before anything else calls the library.
        static PellucidException ThreadFailure(string function, int answer)
        {
            var message = new byte[MessageBytes];
            int code = Native.PellucidLastError(message, message.Length);
            return new PellucidException(function, (Result)(code != 0 ? code : answer), Text(message));
        }

        static string Text(byte[] message)
        {
            int n = Array.IndexOf(message, (byte)0);
            return Encoding.UTF8.GetString(message, 0, n < 0 ? message.Length : n);
        }

        static IntPtr Unmanaged<T>(T record) where T : struct
        {
            IntPtr memory = Marshal.AllocHGlobal(Marshal.SizeOf(typeof(T)));
            Marshal.StructureToPtr(record, memory, false);
            return memory;
        }

        // A ColorProfileInfo followed by the profile's bytes, in one block.
        static IntPtr UnmanagedProfile(byte[] profile, int colorKind)
        {
            int head = Marshal.SizeOf(typeof(ColorProfileInfo));
            IntPtr memory = Marshal.AllocHGlobal(head + profile.Length);
            var info = new ColorProfileInfo { ColorKind = colorKind, Size = (uint)profile.Length,
                                              Data = new IntPtr(memory.ToInt64() + head) };
            Marshal.StructureToPtr(info, memory, false);
            Marshal.Copy(profile, 0, info.Data, profile.Length);
            return memory;
        }
    }
}
