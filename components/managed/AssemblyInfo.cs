using System.Reflection;
using System.Runtime.InteropServices;

[assembly: AssemblyTitle("OrvixManagedd_v110")]
[assembly: AssemblyDescription("Managed wrappers for Orvix cameras")]
[assembly: AssemblyProduct("Orvix Camera SDK")]
[assembly: AssemblyVersion("2.10.3.169")]
[assembly: AssemblyFileVersion("2.10.3.169")]
[assembly: ComVisible(false)]
